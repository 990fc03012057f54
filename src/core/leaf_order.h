#pragma once
// The leaf order: an arrangement of the things 1 to N in which every group
// formed by the merges stands in consecutive positions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace core {

// The two group labels of one merge: the surviving group first.
struct MergePair {
  std::int32_t first;
  std::int32_t second;
  friend bool operator==(const MergePair&, const MergePair&) = default;
};

// The leaf order of `count` things after the merges, by block moves: the
// block of each merge's second group is moved to stand right after the
// block of its first group, the blocks between them moving right. Element
// p - 1 holds the thing at position p. None when the merges break what the
// moves rely on: a count below 2, a label outside 1 to N, a second group
// whose first thing does not stand after the first group's block, or a
// block that would run past position N.
std::optional<std::vector<std::int32_t>> compute_leaf_order(std::span<const MergePair> merges, std::int32_t count);

}  // namespace core
