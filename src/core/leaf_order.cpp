#include "core/leaf_order.h"

#include <algorithm>

namespace core {

std::optional<std::vector<std::int32_t>> compute_leaf_order(std::span<const MergePair> merges, std::int32_t count) {
  if (count < 2) return std::nullopt;
  const auto n = static_cast<std::size_t>(count);
  // Positions and things counted from 1; the order is a permutation at
  // every step, so the first position holding a thing is its position.
  std::vector<std::int32_t> order(n + 1);
  std::vector<std::int32_t> position(n + 1);
  std::vector<std::int32_t> group_size(n + 1, 1);
  std::vector<std::int32_t> moved;
  for (std::size_t k = 1; k <= n; ++k) order[k] = position[k] = static_cast<std::int32_t>(k);
  for (const MergePair& merge : merges) {
    const std::int32_t i = merge.first;
    const std::int32_t j = merge.second;
    if (i < 1 || i > count || j < 1 || j > count) return std::nullopt;
    const std::int32_t pi = position[static_cast<std::size_t>(i)];
    const std::int32_t pj = position[static_cast<std::size_t>(j)];
    if (pj <= pi) return std::nullopt;  // not found after the first group's position
    const std::int32_t si = group_size[static_cast<std::size_t>(i)];
    const std::int32_t sj = group_size[static_cast<std::size_t>(j)];
    if (pj + sj - 1 > count || pi + si > pj) return std::nullopt;
    // The block of j goes right after the block of i; the blocks between
    // them move right by its length, keeping their order.
    const auto block = order.begin() + pj;
    moved.assign(block, block + sj);
    std::copy_backward(order.begin() + (pi + si), block, block + sj);
    std::copy(moved.begin(), moved.end(), order.begin() + (pi + si));
    for (std::int32_t p = pi + si; p <= pj + sj - 1; ++p) position[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] = p;
    group_size[static_cast<std::size_t>(i)] = si + sj;
  }
  order.erase(order.begin());
  return order;
}

}  // namespace core
