#pragma once
// The size-weighted average of a merge: the proximity of a group to the
// group that two others join into, (n_a * d_a + n_b * d_b) / (n_a + n_b),
// evaluated in double and rounded once to the stored precision, as upgma
// evaluates it. The literal merges and the table with moving rows both
// take it from here.

#include <cstdint>
#include <type_traits>

namespace core {

template <class Value>  // the cells' type: float or double
class WeightedAverage {
 public:
  WeightedAverage(std::int32_t keep_size, std::int32_t drop_size)
      : keep_weight_(keep_size), drop_weight_(drop_size), total_(keep_weight_ + drop_weight_) {}

  // In double precision the average of two equal cells is that value
  // exactly, so that cells that are equal stay equal: the expression alone
  // may round it to a neighbour. In single precision it already is (the
  // products of a float and a size below 2^29 are exact in double), and the
  // expression is all there is, as upgma evaluates it.
  Value operator()(Value keep_cell, Value drop_cell) const {
    const Value average = static_cast<Value>(
        (keep_weight_ * static_cast<double>(keep_cell) + drop_weight_ * static_cast<double>(drop_cell)) / total_);
    if constexpr (std::is_same_v<Value, double>) {
      return keep_cell == drop_cell ? keep_cell : average;
    } else {
      return average;
    }
  }

 private:
  double keep_weight_, drop_weight_, total_;
};

}  // namespace core
