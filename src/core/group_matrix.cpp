#include "core/group_matrix.h"

#include <numeric>

namespace core {

GroupMatrix::GroupMatrix(ProximityMatrix& matrix, bool mirrored)
    : cells_(matrix.count() == 0 ? nullptr : matrix.row(1).data()),
      stride_(matrix.count()),
      width_(matrix.count()),
      live_count_(matrix.count()),
      mirrored_(mirrored),
      label_(matrix.count()),
      size_(matrix.count(), 1) {
  std::iota(label_.begin(), label_.end(), 1);
}

// Row by row and within a row from left to right, every cell moves to a
// place at or before its own, so the cells still to be read are never
// overwritten.
void GroupMatrix::compact(Moves& moves) {
  std::vector<std::size_t>& live = moves.live;
  live.clear();
  moves.new_position.assign(width_, 0);
  for (std::size_t p = 0; p < width_; ++p) {
    if (!is_live(p)) continue;
    moves.new_position[p] = live.size();
    live.push_back(p);
  }
  const std::size_t new_width = live.size();
  for (std::size_t q = 0; q < new_width; ++q) {
    const float* const from = row(live[q]);
    float* const to = cells_ + q * new_width;
    for (std::size_t c = mirrored_ ? q + 1 : 0; c < new_width; ++c) to[c] = from[live[c]];
    label_[q] = label_[live[q]];
    size_[q] = size_[live[q]];
  }
  stride_ = new_width;
  width_ = new_width;
}

}  // namespace core
