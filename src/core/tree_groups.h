#pragma once
// The groups of a tree as sets of things, so that the groups of another
// tree of the same things can be matched against them: a group of one
// tree is a group of the other when both hold exactly the same things,
// whatever the order or the heights of their merges.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/merge_step.h"

namespace core {

// Memory a tree's merges are walked in: a set of things per group label.
class GroupWalk {
 public:
  explicit GroupWalk(std::size_t thing_count);

 private:
  friend class TreeGroups;
  std::size_t words_;
  std::vector<std::uint64_t> members_;  // by label, `words_` words each
  std::vector<std::uint64_t> keys_;     // by label: the sum of the members' keys
};

class TreeGroups {
 public:
  // The N - 1 groups the merges of a run of `thing_count` things make:
  // group g (from 0) is the one merge g + 1 makes. Throws
  // std::invalid_argument when a merge names a label beyond the things.
  TreeGroups(std::size_t thing_count, std::span<const MergeStep> merges);

  std::size_t thing_count() const { return thing_count_; }
  std::size_t group_count() const { return group_keys_.size(); }

  // Adds 1 to found[g] for every group g that the merges of another run
  // on the same things make too, walking them in `walk`.
  void count_shared(std::span<const MergeStep> merges, GroupWalk& walk, std::span<std::uint32_t> found) const;

 private:
  // The group holding exactly the things of label `label` in `walk`;
  // group_count() when there is none.
  std::size_t group_of(const GroupWalk& walk, std::size_t label) const;

  std::size_t thing_count_;
  std::size_t words_;
  std::vector<std::uint64_t> thing_keys_;     // by thing from 1: a random key
  std::vector<std::uint64_t> group_members_;  // by group, `words_` words each
  std::vector<std::uint64_t> group_keys_;     // by group
  // (key, group) in increasing order, for the lookup by key.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_key_;
};

}  // namespace core
