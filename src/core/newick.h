#pragma once
// The tree in Newick notation: rooted, leaves in the leaf order of the
// run, a branch length after every node but the root. Binary, but for the
// groups the rule `group` joined from several parts at once: such a node
// has all its parts as children.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/labels.h"
#include "core/merge_tree.h"
#include "core/merge_step.h"

namespace core {

// Branch lengths: half the height difference of their two ends, or all of it.
enum class Branch { half, full };

// A label as Newick readers give it back: bare when it holds no blank and
// no character that Newick or its readers give a meaning (a double quote
// among them), else in single quotes with each
// quote doubled. Underscores and non-ASCII letters stay bare.
std::string newick_label(std::string_view label);

// With Branch::half a branch is half the height difference of its two
// ends, so that the length of the path between two leaves is the height
// of the merge that first joins them; with Branch::full it is all of it.
// Lengths are written in fixed point with the fewest digits that read back
// to the same double.
// `joined` are the run's joined groups (MergeRun::joined). `merge_labels`,
// when given, names each merge's node (merge m: merge_labels[m - 1]), as
// the support of the group: written after its closing parenthesis, quoted
// as a leaf's label would be; an empty one writes nothing. `keep_going`
// (if any) is asked every few thousand nodes; when it says stop, the
// writing throws WritingStopped (writing_watch.h).
std::string newick_text(const MergeTree& tree, const HeightScale& scale, const Labels& labels, Branch branch,
                        std::span<const JoinedGroup> joined = {}, std::span<const std::string> merge_labels = {},
                        const std::function<bool()>& keep_going = {});

}  // namespace core
