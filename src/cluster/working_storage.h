#pragma once
// The working storage of the clustering run: fixed tables for at most 100
// groups, indexed from 1 as rows and columns are counted. Nothing in it is
// allocated or grows while a run goes on.

#include <cstdint>

namespace cluster {

inline constexpr int capacity = 100;

struct WorkingStorage {
  float proximity[capacity + 1][capacity + 1];  // cell (r, c); rows and columns 1 to group_count in use
  std::int32_t group_size[capacity + 1];        // things in the group at row r
  std::int32_t group_label[capacity + 1];       // label of the group at row r: its smallest thing
  std::int32_t keep_row;                        // the chosen pair: keep_row < drop_row
  std::int32_t drop_row;
  std::int32_t group_count;                     // N: rows and columns in use
  float merge_value;                            // value of the current merge step
};

}  // namespace cluster
