#pragma once
// The merge loop under the group rule (TieRule::group), on the table of
// group proximities and its row bests.
//
// Each step takes the best value as the row bests give it and every pair
// of live groups that holds it. A step with one such pair is the merge the
// rule `last` makes, cell for cell. Otherwise the tied pairs link groups
// into joined groups (a chain of ties links them all), and each joined
// group stands at its first part's position, with cells averaged over all
// its parts (group_average): to another joined group of the same step the
// average over both groups' parts, to any other group the average over its
// own. No value depends on the order of the groups, so neither does the
// tree on that of the things.

#include <cstdint>
#include <vector>

#include "core/group_matrix.h"
#include "core/merge_loop.h"

namespace core {

// Runs the steps of `groups` into `run` (steps, joined groups, a step that
// found no pair within `start`, a stop the watch asked for). `Order` is
// SmallestFirst or LargestFirst of the cells' type. The cells off the
// diagonal are finite.
template <class Order, class Value = typename Order::value_type>
void run_tied_groups(GroupMatrix<Value>& groups, Value start, const MergeWatch& watch, MergeRun& run);

}  // namespace core
