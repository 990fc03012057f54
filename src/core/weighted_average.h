#pragma once
// The size-weighted average of a merge: the proximity of a group to the
// group that two others join into, evaluated in double and rounded once to
// the stored precision, as upgma evaluates it. The literal merges and the
// table with moving rows both take it from here.

#include <cstdint>

namespace core {

class WeightedAverage {
 public:
  WeightedAverage(std::int32_t keep_size, std::int32_t drop_size)
      : keep_weight_(keep_size), drop_weight_(drop_size), total_(keep_weight_ + drop_weight_) {}
  float operator()(float keep_cell, float drop_cell) const {
    return static_cast<float>(
        (keep_weight_ * static_cast<double>(keep_cell) + drop_weight_ * static_cast<double>(drop_cell)) / total_);
  }

 private:
  double keep_weight_, drop_weight_, total_;
};

}  // namespace core
