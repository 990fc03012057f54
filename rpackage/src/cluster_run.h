#pragma once
// One run of the core for the package's routes (a dist object or a matrix,
// observations), its outcome in the pieces the R side words.

#include <cstddef>
#include <optional>

#include "core/data_kind.h"
#include "core/run.h"
#include "core/tie_rule.h"
#include "hclust_pieces.h"
#include "r_values.h"

struct RunRequest {
  core::DataKind kind;
  bool legacy;
  std::optional<double> self;
  int threads;  // the most that may (0: as many as pay)
  core::TieRule rule;
  LeafOrder leaf_order;
};

// list(non_finite_cell = c(row, column), non_finite_value) where a cell
// stops the run before it starts, list(stuck_merge = m) where the legacy
// limits leave a step without a pair, else the merges (hclust_pieces), the
// threads that shared them, the warnings of the cells and the joined
// groups of the tie rule `group`.
template <class Value>
r_values::Kept cluster_run(core::RunCells<Value>&& cells, std::size_t count, const RunRequest& request);
