/*
 * Makes the cut that -k or --height asks for, warns on `err` when ties leave that cut open to
 * choice, and refuses under --certain what reaches too high. cut_for returns an empty cut when
 * neither option is given, and refuse_beyond_certain takes such a cut as it is. Refusals leave as
 * UsageError or DataError.
 */
#include "tree/cut.h"

#include "core/precision.h"
#include "tree/errors.h"

namespace tree {

std::optional<core::Cut> cut_for(const Options& options, const core::MergeTree& tree, const core::HeightScale& scale,
                                 core::Precision precision, std::span<const core::JoinedGroup> joined,
                                 const std::string& holds, std::ostream& err) {
  std::optional<core::Cut> cut;
  if (options.groups) {
    if (*options.groups > tree.count()) {
      throw UsageError{"-k " + std::to_string(*options.groups) + ": " + holds + " only " +
                       std::to_string(tree.count()) + " things"};
    }
    cut = core::cut_into_groups(tree, scale, *options.groups);
  } else if (options.level) {
    cut = core::cut_at_level(tree, scale, *options.level);
  }
  // A split joined group is tested first, so that it gets its own wording and not the plain tie
  // warning. Reading tied_merge here relies on cut_splits_joined_group holding only for a cut that
  // has one.
  if (cut && core::cut_splits_joined_group(*cut, joined)) {
    const int m = *cut->tied_merge;
    err << "upgma-tree: warning: the cut falls inside a group that ties joined at once at "
        << core::shortest_fixed(tree.merge(m).merge_value, precision) << " (merges " << m << " and " << m + 1
        << "): its " << cut->group_count << " groups split that group\n";
  } else if (cut && cut->tied_merge) {
    const int m = *cut->tied_merge;
    err << "upgma-tree: warning: the cut falls on a tie: merges " << m << " and " << m + 1 << " both join at "
        << core::shortest_fixed(tree.merge(m).merge_value, precision)
        << ", so another order of the tied merges gives other " << cut->group_count << " groups\n";
  }
  return cut;
}

void refuse_beyond_certain(const Options& options, const core::MergeTree& tree, const core::HeightScale& scale,
                           core::Precision precision, const std::optional<core::Cut>& cut, int certain_merge) {
  // Leaving here for 0 also keeps the message below from asking the tree for merge 0, as merges
  // count from 1.
  if (!options.certain || certain_merge == 0) return;
  auto refuse = [&](const std::string& what) {
    throw DataError{what + " lies at or above the certain height, " +
                    core::shortest_text(tree.merge(certain_merge).merge_value, precision) + " (--certain)"};
  };
  if (cut && core::cut_reaches(*cut, certain_merge)) {
    refuse(options.groups ? "the cut into " + std::to_string(*options.groups) + " groups"
                          : "--height " + core::shortest_text(*options.level, precision));
  }
  if (options.lists) {
    for (const ListHeight& height : *options.lists) {
      // The height goes through stored_value in the run's precision before the cut, while the
      // refusal quotes the text as typed.
      const double stored = core::stored_value(height.level, precision);
      if (core::cut_reaches(core::cut_at_level(tree, scale, stored), certain_merge)) {
        refuse("the list height " + height.text);
      }
    }
  }
}

}  // namespace tree
