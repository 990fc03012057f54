#include "core/group_matrix.h"

#include <algorithm>
#include <numeric>

#include "core/fetch_ahead.h"
#include "core/weighted_average.h"

namespace core {
namespace {

// A walk down a column asks for the cells it reads some rows later: a
// row apart, they lie beyond the reach of the processor's own prefetching.
constexpr std::size_t rows_ahead = 16;

}  // namespace

template <class Value>
GroupMatrix<Value>::GroupMatrix(BasicProximityMatrix<Value>& matrix, bool mirrored, WalkSharing sharing)
    : cells_(matrix.count() == 0 ? nullptr : matrix.row(1).data()),
      width_(matrix.count()),
      live_count_(matrix.count()),
      mirrored_(mirrored),
      packed_(false),
      sharing_(sharing),
      marks_(matrix.count(), Value{0}),
      label_(matrix.count()),
      size_(matrix.count(), 1) {
  std::iota(label_.begin(), label_.end(), 1);
}

template <class Value>
GroupMatrix<Value>::GroupMatrix(std::span<Value> condensed, std::size_t count, WalkSharing sharing)
    : cells_(condensed.data()),
      width_(count),
      live_count_(count),
      mirrored_(true),
      packed_(true),
      sharing_(sharing),
      marks_(count, Value{0}),
      label_(count),
      size_(count, 1) {
  std::iota(label_.begin(), label_.end(), 1);
}

template <class Value>
void GroupMatrix<Value>::merge(std::size_t keep, std::size_t drop, std::span<Value> joined) {
  if (packed_) {
    merge_upper(PackedRows{width_}, keep, drop, joined);
  } else if (mirrored_) {
    merge_upper(SquareRows{width_}, keep, drop, joined);
  } else {
    merge_both(keep, drop, joined);
  }
  retire(keep, drop);
}

template <class Value>
void GroupMatrix<Value>::join(std::size_t keep, std::span<const std::size_t> drops, std::span<const Value> column,
                              std::span<Value> joined) {
  for (const std::size_t drop : drops) label_[drop] = 0;  // passed over below, as columns out of use are
  for (std::size_t k = 0; k < width_; ++k) {
    if (k < keep) joined[k] = is_live(k) ? column[k] : hole<Value>;
    if (k == keep || !is_live(k)) continue;
    if (mirrored_) {
      cell(std::min(k, keep), std::max(k, keep)) = column[k];
    } else {
      row(k)[keep] = column[k];
      row(keep)[k] = column[k];
    }
  }
  for (const std::size_t drop : drops) {
    label_[drop] = 1;  // live again for retire() to take
    retire(keep, drop);
  }
}

template <class Value>
void GroupMatrix<Value>::retire(std::size_t keep, std::size_t drop) {
  marks_[drop] = hole<Value>;
  size_[keep] += size_[drop];
  size_[drop] = 0;
  label_[drop] = 0;
  --live_count_;
}

template <class Value>
template <class Walk, class Along>
void GroupMatrix<Value>::walk_rows(std::size_t rows, std::size_t along_first, const Walk& walk, const Along& along) {
  ThreadTeam* const team = sharing_.team;
  if (team == nullptr || rows < sharing_.shortest_walk) {
    walk(std::size_t{0}, rows);
    along(along_first, width_);
    return;
  }
  const std::size_t parts = team->parts();
  team->run(parts, [&](std::size_t part) {
    const Band band = equal_band(rows, parts, part);
    walk(band.first, band.last);
    const Band cells = equal_band(width_ - along_first, parts, part);
    along(along_first + cells.first, along_first + cells.last);
  });
}

// Cell (k, c) is read from (c, k) when k > c: the mirror.
template <class Value>
template <class Rows>
void GroupMatrix<Value>::merge_upper(const Rows& origin, std::size_t keep, std::size_t drop, std::span<Value> joined) {
  const WeightedAverage<Value> average(size_[keep], size_[drop]);
  const std::size_t keep_row = origin(keep), drop_row = origin(drop);
  auto join_above = [&](std::size_t k) {
    if (!is_live(k)) {
      joined[k] = hole<Value>;
      return;
    }
    const std::size_t row_k = origin(k);
    joined[k] = cells_[row_k + keep] = average(cells_[row_k + keep], cells_[row_k + drop]);
  };
  auto join_between = [&](std::size_t k) {
    if (!is_live(k)) return;
    const std::size_t row_k = origin(k);
    cells_[keep_row + k] = average(cells_[keep_row + k], cells_[row_k + drop]);
  };
  // Rows first to last - 1 of those before `drop`, the kept row passed over.
  walk_rows(drop, drop + 1, [&](std::size_t first, std::size_t last) {
    std::size_t k = first;
    const std::size_t above_end = std::min(last, keep);
    for (; k + rows_ahead < above_end; ++k) {
      const std::size_t ahead = origin(k + rows_ahead);
      fetch_for_writing(cells_ + (ahead + keep));
      fetch_for_writing(cells_ + (ahead + drop));
      join_above(k);
    }
    for (; k < above_end; ++k) join_above(k);
    k = std::max(k, keep + 1);
    for (; k + rows_ahead < last; ++k) {
      fetch_for_writing(cells_ + (origin(k + rows_ahead) + drop));
      join_between(k);
    }
    for (; k < last; ++k) join_between(k);
  }, [&](std::size_t first, std::size_t last) {
    // The cells of columns out of use are averaged too, and stay masked:
    // no test of the columns is needed here.
    for (std::size_t k = first; k < last; ++k) {
      cells_[keep_row + k] = average(cells_[keep_row + k], cells_[drop_row + k]);
    }
  });
}

template <class Value>
void GroupMatrix<Value>::merge_both(std::size_t keep, std::size_t drop, std::span<Value> joined) {
  const WeightedAverage<Value> average(size_[keep], size_[drop]);
  Value* const keep_row = row(keep);
  auto join = [&](std::size_t k) {
    if (k == keep || k == drop) return;
    if (!is_live(k)) {
      if (k < keep) joined[k] = hole<Value>;
      return;
    }
    Value* const cells = row(k);
    const Value cell = average(cells[keep], cells[drop]);
    cells[keep] = cell;
    keep_row[k] = cell;
    if (k < keep) joined[k] = cell;
  };
  // Every row is walked, so no cell is left for the kept row's tail.
  walk_rows(width_, width_, [&](std::size_t first, std::size_t last) {
    std::size_t k = first;
    for (; k + rows_ahead < last; ++k) {
      fetch_for_writing(row(k + rows_ahead) + keep);
      fetch_for_writing(row(k + rows_ahead) + drop);
      join(k);
    }
    for (; k < last; ++k) join(k);
  }, [](std::size_t, std::size_t) {});
}

// Row by row and within a row from left to right, every cell moves to a
// place at or before its own (in a packed table too: the cells before it
// in the new table stood before it in the old one), so the cells still to
// be read are never overwritten.
template <class Value>
void GroupMatrix<Value>::compact(Moves& moves) {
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
    const std::size_t from = origin(live[q]);
    const std::size_t to = origin_in(q, new_width);
    for (std::size_t c = mirrored_ ? q + 1 : 0; c < new_width; ++c) cells_[to + c] = cells_[from + live[c]];
    label_[q] = label_[live[q]];
    size_[q] = size_[live[q]];
  }
  width_ = new_width;
  std::fill(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(new_width), Value{0});
}

template class GroupMatrix<float>;
template class GroupMatrix<double>;

}  // namespace core
