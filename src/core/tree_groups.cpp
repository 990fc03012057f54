/*
 * Turns each merge of a tree into the set of things it forms, kept as a row of bits with a 64-bit
 * key, and counts which of these sets the merges of another tree form too. Both walks start from
 * single things and join the dropped label's set into the kept one's, so merges must come in the
 * order they were made. The lookup goes by key first and then compares the bits. A GroupWalk is
 * reset at the start of each count, so one can serve many trees in turn, but not two counts at
 * once.
 */
#include "core/tree_groups.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace core {
namespace {

constexpr std::size_t bits_per_word = 64;

// Things count from 1 and bit 0 is unused, so a row needs thing_count + 1 bits, rounded up to
// words: 63 things give 127 / 64 = 1 word, 64 things give 128 / 64 = 2, since thing 64 is the
// first bit of the second word.
std::size_t words_for(std::size_t thing_count) { return (thing_count + bits_per_word) / bits_per_word; }

// SplitMix64's finaliser: a key per thing whose sums over sets of things
// tell the sets apart but for a chance of about one in 2^64 per pair, which
// the comparison of the members then settles.
std::uint64_t thing_key(std::uint64_t thing) {
  std::uint64_t z = thing * 0x9e3779b97f4a7c15u;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// Starts every label as the group of its own thing.
void start_walk(std::vector<std::uint64_t>& members, std::vector<std::uint64_t>& keys,
                const std::vector<std::uint64_t>& thing_keys, std::size_t words) {
  // A walk used before still holds the sets of its last tree, and join only ever adds bits.
  std::fill(members.begin(), members.end(), 0);
  for (std::size_t thing = 1; thing < thing_keys.size(); ++thing) {
    // Thing 70 sets bit 6 of word 1 in the row of label 70.
    members[thing * words + thing / bits_per_word] = std::uint64_t{1} << (thing % bits_per_word);
    keys[thing] = thing_keys[thing];
  }
}

// The group of `drop` joins the group of `keep`.
void join(std::vector<std::uint64_t>& members, std::vector<std::uint64_t>& keys, std::size_t words,
          std::size_t keep, std::size_t drop) {
  for (std::size_t w = 0; w < words; ++w) members[keep * words + w] |= members[drop * words + w];
  // The sum wraps modulo 2^64 and does not depend on the order of the merges. It stands for the
  // set only while the two groups share no thing, as in a tree.
  keys[keep] += keys[drop];
}

// Labels are used as row numbers, so this has to run before join. Row 0 exists but belongs to no
// thing, hence the lower bound of 1.
void check_labels(const MergeStep& step, std::size_t thing_count) {
  if (step.keep_label < 1 || step.drop_label < 1 || static_cast<std::size_t>(step.keep_label) > thing_count ||
      static_cast<std::size_t>(step.drop_label) > thing_count) {
    throw std::invalid_argument("merge " + std::to_string(step.merge_number) + " joins a label beyond the " +
                                std::to_string(thing_count) + " things");
  }
}

}  // namespace

GroupWalk::GroupWalk(std::size_t thing_count)
    : words_(words_for(thing_count)), members_((thing_count + 1) * words_), keys_(thing_count + 1) {}

TreeGroups::TreeGroups(std::size_t thing_count, std::span<const MergeStep> merges)
    : thing_count_(thing_count), words_(words_for(thing_count)), thing_keys_(thing_count + 1) {
  for (std::size_t thing = 1; thing <= thing_count; ++thing) thing_keys_[thing] = thing_key(thing);
  GroupWalk walk(thing_count);
  start_walk(walk.members_, walk.keys_, thing_keys_, words_);
  group_members_.reserve(merges.size() * words_);
  for (const MergeStep& step : merges) {
    check_labels(step, thing_count);
    const auto keep = static_cast<std::size_t>(step.keep_label);
    join(walk.members_, walk.keys_, words_, keep, static_cast<std::size_t>(step.drop_label));
    // The row is copied because later merges may add to the same label.
    group_members_.insert(group_members_.end(), walk.members_.begin() + static_cast<std::ptrdiff_t>(keep * words_),
                          walk.members_.begin() + static_cast<std::ptrdiff_t>((keep + 1) * words_));
    // The size before the push below is the index of this group: the first merge gives group 0.
    by_key_.emplace_back(walk.keys_[keep], static_cast<std::uint32_t>(group_keys_.size()));
    group_keys_.push_back(walk.keys_[keep]);
  }
  std::sort(by_key_.begin(), by_key_.end());
}

std::size_t TreeGroups::group_of(const GroupWalk& walk, std::size_t label) const {
  const std::uint64_t key = walk.keys_[label];
  // Paired with 0, the lowest group number, the key finds the first entry that has it.
  auto candidate = std::lower_bound(by_key_.begin(), by_key_.end(), std::pair<std::uint64_t, std::uint32_t>{key, 0});
  for (; candidate != by_key_.end() && candidate->first == key; ++candidate) {
    const auto group = static_cast<std::size_t>(candidate->second);
    if (std::equal(group_members_.begin() + static_cast<std::ptrdiff_t>(group * words_),
                   group_members_.begin() + static_cast<std::ptrdiff_t>((group + 1) * words_),
                   walk.members_.begin() + static_cast<std::ptrdiff_t>(label * words_))) {
      return group;
    }
  }
  // One past the last group, so it cannot be mistaken for a match.
  return group_count();
}

void TreeGroups::count_shared(std::span<const MergeStep> merges, GroupWalk& walk,
                              std::span<std::uint32_t> found) const {
  // Equal key counts mean equal numbers of things, and so rows of equal width in the walk and in
  // this tree.
  if (walk.keys_.size() != thing_keys_.size() || found.size() != group_count()) {
    throw std::invalid_argument("a walk and a count for another number of things or groups");
  }
  start_walk(walk.members_, walk.keys_, thing_keys_, words_);
  for (const MergeStep& step : merges) {
    check_labels(step, thing_count_);
    const auto keep = static_cast<std::size_t>(step.keep_label);
    join(walk.members_, walk.keys_, words_, keep, static_cast<std::size_t>(step.drop_label));
    const std::size_t group = group_of(walk, keep);
    // Counts are added to what `found` holds, so one span can gather many trees; the caller sets
    // it to zero. If a later label is refused, the counts made so far remain.
    if (group != group_count()) ++found[group];
  }
}

}  // namespace core
