#pragma once
// The text tables of the front ends' outputs: the merges, the linkage matrix,
// the cophenetic matrix, the groups of a cut and the tied merges.

#include <span>
#include <string>

#include "core/cophenetic.h"
#include "core/cuts.h"
#include "core/labels.h"
#include "core/linkage.h"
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
// and sizes as whole numbers, heights in the fewest digits that read back
// to the same double.
std::string linkage_text(std::span<const core::LinkageRow> rows);

}  // namespace io
