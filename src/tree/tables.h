#pragma once
// upgma-tree's text tables: the cophenetic matrix and the groups of a cut.

#include <string>

#include "core/cophenetic.h"
#include "core/cuts.h"
#include "core/labels.h"

namespace tree {

// The matrix in the free-form notation of MATRIX.DAT: one row per line, the
// values apart by one blank, each with enough digits for a float.
std::string cophenetic_text(const core::CopheneticMatrix& cophenetic);

// One line per thing in thing order: thing, label and group, apart by tabs.
std::string groups_text(const core::Cut& cut, const core::Labels& labels);

}  // namespace tree
