/*
 * Cuts a tree by marking the merges to make and joining things across them. The three cuts differ
 * in how they mark: by number of groups, by merge value or by height; one shared step then forms
 * and numbers the groups. Two further checks read a finished cut. Things and merges count from 1,
 * so slot 0 of the vectors stands unused.
 */
#include "core/cuts.h"

#include <algorithm>
#include <numeric>

namespace core {
namespace {

class ThingSets {
 public:
  explicit ThingSets(int count) : parent_(count + 1) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Points each thing passed at its grandparent, which shortens later walks: 4-3-2-1 leaves 4
  // pointing at 2.
  int find(int thing) {
    while (parent_[thing] != thing) thing = parent_[thing] = parent_[parent_[thing]];
    return thing;
  }
  void join(int a, int b) { parent_[find(b)] = find(a); }

 private:
  std::vector<int> parent_;
};

// Groups from the merges marked applied; a merge joins the groups that hold
// its two labels, which are thing numbers.
Cut cut_of(const MergeTree& tree, std::vector<bool> applied) {
  ThingSets sets(tree.count());
  for (int m = 1; m <= tree.merge_count(); ++m) {
    if (applied[m]) sets.join(tree.merge(m).keep_label, tree.merge(m).drop_label);
  }
  Cut cut;
  cut.applied = std::move(applied);
  cut.group_of_thing.assign(tree.count() + 1, 0);
  // By root thing; 0 means not numbered yet. With 1 and 3 joined and 2 alone, things 1 to 3 get
  // groups 1, 2, 1.
  std::vector<int> group_of_set(tree.count() + 1, 0);
  for (int t = 1; t <= tree.count(); ++t) {
    int& group = group_of_set[sets.find(t)];
    if (group == 0) group = ++cut.group_count;
    cut.group_of_thing[t] = group;
  }
  return cut;
}

double merge_height(const MergeTree& tree, const HeightScale& scale, int merge) {
  return scale.height_of(tree.merge(merge).merge_value);
}

}  // namespace

Cut cut_into_groups(const MergeTree& tree, const HeightScale& scale, int groups) {
  // Each merge takes away one group: 5 things in 2 groups need merges 1 to 3.
  const int made = tree.count() - groups;
  std::vector<bool> applied(tree.count(), false);
  for (int m = 1; m <= made; ++m) applied[m] = true;
  Cut cut = cut_of(tree, std::move(applied));
  if (made >= 1 && made < tree.merge_count() &&
      tree.merge(made).merge_value == tree.merge(made + 1).merge_value) {
    cut.tied_merge = made;
  }
  // Halfway between the last merge made and the first one left out.
  if (made < tree.merge_count()) {
    // With no merge made the lower end is 0; with every merge made the height stays empty.
    const double below = made == 0 ? 0.0 : merge_height(tree, scale, made);
    cut.height = (below + merge_height(tree, scale, made + 1)) / 2.0;
  }
  return cut;
}

Cut cut_at_level(const MergeTree& tree, const HeightScale& scale, double level) {
  std::vector<bool> applied(tree.count(), false);
  for (int m = 1; m <= tree.merge_count(); ++m) {
    const double value = tree.merge(m).merge_value;
    applied[m] = scale.kind() == DataKind::dissimilarity ? value <= level : value >= level;
  }
  Cut cut = cut_of(tree, std::move(applied));
  cut.height = scale.height_of(level);
  return cut;
}

bool cut_reaches(const Cut& cut, int merge) {
  // Also keeps a negative number from becoming a huge index in the cast below.
  if (merge <= 0) return false;
  for (std::size_t m = static_cast<std::size_t>(merge); m < cut.applied.size(); ++m) {
    if (cut.applied[m]) return true;
  }
  return false;
}

bool cut_splits_joined_group(const Cut& cut, std::span<const JoinedGroup> joined) {
  if (!cut.tied_merge) return false;
  const int m = *cut.tied_merge;
  // For a group joined by merges 3 to 5, a cut after 3 or 4 splits it; one after 5 does not.
  return std::any_of(joined.begin(), joined.end(),
                     [m](const JoinedGroup& group) { return group.first_merge <= m && m < group.last_merge; });
}

Cut cut_at_height(const MergeTree& tree, const HeightScale& scale, double height) {
  std::vector<bool> applied(tree.count(), false);
  for (int m = 1; m <= tree.merge_count(); ++m) applied[m] = merge_height(tree, scale, m) <= height;
  Cut cut = cut_of(tree, std::move(applied));
  cut.height = height;
  return cut;
}

}  // namespace core
