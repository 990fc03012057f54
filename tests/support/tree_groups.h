#pragma once
// The tree of a run as a set of groups of things, each with its height
// and band: what no order of the things may change under the tie rule
// `group`, however the merges of a joined group are listed.

#include <algorithm>
#include <compare>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "core/merge_loop.h"

namespace core {

struct TreeGroup {
  std::vector<int> things;
  double value;
  double farthest;
  auto operator<=>(const TreeGroup&) const = default;
};

// Things are renamed through `name` (thing t is name[t - 1]).
inline std::set<TreeGroup> tree_groups(std::span<const MergeStep> steps, std::span<const JoinedGroup> joined,
                                       std::size_t count, const std::vector<int>& name) {
  std::map<int, std::vector<int>> members;
  for (std::size_t t = 1; t <= count; ++t) members[static_cast<int>(t)] = {name[t - 1]};
  std::map<int, const JoinedGroup*> joined_by_last;
  std::set<int> inside_joined;
  for (const JoinedGroup& j : joined) {
    joined_by_last[j.last_merge] = &j;
    for (int m = j.first_merge; m < j.last_merge; ++m) inside_joined.insert(m);
  }
  std::set<TreeGroup> groups;
  for (const MergeStep& s : steps) {
    std::vector<int>& keep = members[s.keep_label];
    const std::vector<int>& drop = members[s.drop_label];
    keep.insert(keep.end(), drop.begin(), drop.end());
    members.erase(s.drop_label);
    if (inside_joined.count(s.merge_number) != 0) continue;
    std::vector<int> things = members[s.keep_label];
    std::sort(things.begin(), things.end());
    const auto j = joined_by_last.find(s.merge_number);
    groups.insert({things, s.merge_value, j == joined_by_last.end() ? s.merge_value : j->second->farthest});
  }
  return groups;
}

inline std::set<TreeGroup> tree_groups(const MergeRun& run, std::size_t count, const std::vector<int>& name) {
  return tree_groups(run.steps, run.joined, count, name);
}

}  // namespace core
