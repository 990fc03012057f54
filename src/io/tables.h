#pragma once
// The text tables of the front ends' outputs: the merges, the linkage matrix,
// the cophenetic matrix, the groups of a cut and the tied merges.

#include <span>
#include <string>
#include <vector>

#include "core/cophenetic.h"
#include "core/cuts.h"
#include "core/labels.h"
#include "core/linkage.h"
#include "core/merge_tree.h"
#include "core/precision.h"
#include "core/ties.h"

namespace io {

// The matrix in the free-form notation of MATRIX.DAT: one row per line, the
// values apart by one blank, each with enough digits for its precision.
template <class Value>
std::string cophenetic_text(const core::BasicCopheneticMatrix<Value>& cophenetic);

// One line per thing in thing order: thing, label and group, apart by tabs.
std::string groups_text(const core::Cut& cut, const core::Labels& labels);

// One line per merge, merge 1 first: the keep and the drop label, the size
// of the joined group and the merge value in the fewest digits that read
// back to the same value in `precision`, apart by blanks.
std::string merges_text(std::span<const core::MergeStep> merges, core::Precision precision);

// One line per merge that chose among tied pairs: its number and value,
// the pairs by their group labels, the pair chosen, and what another
// choice would do; or a line that says there were none.
std::string ties_text(const std::vector<core::TiedMerge>& ties, core::Precision precision);

// The linkage matrix, a row per line, as numpy.loadtxt reads it: clusters
// and sizes as whole numbers, heights rounded to the run's `precision` in
// the fewest digits that read back to that float or double.
std::string linkage_text(std::span<const core::LinkageRow> rows, core::Precision precision);

// A height of a list: as typed, and as read.
struct ListHeight {
  std::string text;
  double level;
};

// The groups at each height, in the list form that sequence-clustering
// tools read: a header "label numOtus Otu1 ..." as far as the most groups,
// then a line per height: the height as typed, the number of groups, and
// each group's names joined by commas, the largest group first (among
// groups of one size, the one of the smaller thing); fields between tabs.
std::string otu_lists_text(const core::MergeTree& tree, const core::HeightScale& scale, const core::Labels& labels,
                           const std::vector<ListHeight>& heights);

}  // namespace io
