#include "core/group_matrix.h"

#include <numeric>

#include "core/weighted_average.h"

namespace core {
namespace {

// Asks for the cache line of a cell that a walk down a column reads some
// rows later: a row apart, the cells lie beyond the reach of the
// processor's own prefetching.
inline void prefetch(const float* cell) { __builtin_prefetch(cell, 1); }
constexpr std::size_t rows_ahead = 16;

}  // namespace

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

void GroupMatrix::merge(std::size_t keep, std::size_t drop, std::span<float> joined) {
  if (mirrored_) {
    merge_upper(keep, drop, joined);
  } else {
    merge_both(keep, drop, joined);
  }
  row(keep)[drop] = hole;
  size_[keep] += size_[drop];
  size_[drop] = 0;
  label_[drop] = 0;
  --live_count_;
}

// Cell (k, c) is read from (c, k) when k > c: the mirror.
void GroupMatrix::merge_upper(std::size_t keep, std::size_t drop, std::span<float> joined) {
  const WeightedAverage average(size_[keep], size_[drop]);
  float* const keep_row = row(keep);
  const float* const drop_row = row(drop);
  auto join_above = [&](std::size_t k) {
    if (!is_live(k)) {
      joined[k] = hole;
      return;
    }
    float* const cells = row(k);
    joined[k] = cells[keep] = average(cells[keep], cells[drop]);
    cells[drop] = hole;
  };
  std::size_t k = 0;
  for (; k + rows_ahead < keep; ++k) {
    prefetch(row(k + rows_ahead) + keep);
    prefetch(row(k + rows_ahead) + drop);
    join_above(k);
  }
  for (; k < keep; ++k) join_above(k);

  auto join_between = [&](std::size_t k) {
    if (!is_live(k)) return;
    float* const cells = row(k);
    keep_row[k] = average(keep_row[k], cells[drop]);
    cells[drop] = hole;
  };
  for (k = keep + 1; k + rows_ahead < drop; ++k) {
    prefetch(row(k + rows_ahead) + drop);
    join_between(k);
  }
  for (; k < drop; ++k) join_between(k);

  // Both rows hold holes at the same places, and the average of a hole is
  // a hole: no test of the columns is needed here.
  for (k = drop + 1; k < width_; ++k) keep_row[k] = average(keep_row[k], drop_row[k]);
}

void GroupMatrix::merge_both(std::size_t keep, std::size_t drop, std::span<float> joined) {
  const WeightedAverage average(size_[keep], size_[drop]);
  float* const keep_row = row(keep);
  for (std::size_t k = 0; k < width_; ++k) {
    if (k == keep || k == drop) continue;
    if (!is_live(k)) {
      if (k < keep) joined[k] = hole;
      continue;
    }
    float* const cells = row(k);
    const float cell = average(cells[keep], cells[drop]);
    cells[keep] = cell;
    keep_row[k] = cell;
    if (k < drop) cells[drop] = hole;
    if (k < keep) joined[k] = cell;
  }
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
