#pragma once
// The groups that the pairs tied at one step link: a chain of ties links
// all its groups into one. For the tie rule `group`.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace core {

// The positions of the groups one step joins, in increasing order: the
// first keeps its place.
using Parts = std::vector<std::size_t>;

// The groups linked by the tied pairs, each in increasing order of
// position, the groups in increasing order of their first positions.
class TieLinks {
 public:
  explicit TieLinks(std::size_t width) : root_(width), seen_(width, false) {
    std::iota(root_.begin(), root_.end(), 0);
  }

  void link(std::size_t a, std::size_t b) {
    touch(a);
    touch(b);
    a = find(a);
    b = find(b);
    if (a != b) root_[std::max(a, b)] = std::min(a, b);
  }

  // The joined groups, and every position back to a group of its own.
  std::vector<Parts> take_groups() {
    std::sort(touched_.begin(), touched_.end());
    std::vector<Parts> groups;
    std::vector<std::size_t> first_of;  // the root of each group so far, as the groups stand
    for (const std::size_t p : touched_) {
      const std::size_t root = find(p);
      // Roots are the least positions of their groups, so a group's root
      // comes first among its touched positions.
      if (root == p) {
        first_of.push_back(p);
        groups.push_back({p});
      } else {
        const auto at = std::lower_bound(first_of.begin(), first_of.end(), root);
        groups[static_cast<std::size_t>(at - first_of.begin())].push_back(p);
      }
    }
    for (const std::size_t p : touched_) {
      root_[p] = p;
      seen_[p] = false;
    }
    touched_.clear();
    return groups;
  }

 private:
  void touch(std::size_t p) {
    if (seen_[p]) return;
    seen_[p] = true;
    touched_.push_back(p);
  }

  std::size_t find(std::size_t p) {
    while (root_[p] != p) {
      root_[p] = root_[root_[p]];
      p = root_[p];
    }
    return p;
  }

  std::vector<std::size_t> root_;
  std::vector<bool> seen_;
  std::vector<std::size_t> touched_;  // each once
};

}  // namespace core
