#pragma once
// How sure each group of a tree of observations is (--bootstrap): the
// multiscale bootstrap of the table's rows over its columns, worded for
// upgma-tree.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/merge_tree.h"
#include "io/observation_table.h"
#include "tree/options.h"
#include "tree/progress.h"

namespace tree {

// The settings of the bootstrap that --bootstrap, --metric, --scales,
// --seed, --precision and --threads ask for; a seed not given is drawn at
// random and told on `notes`, so that the run can be made again.
core::BootstrapSettings bootstrap_settings(const Options& options, std::ostream& notes);

// The table as the core reads it; `table` must outlive its use.
core::ObservationTable core_table(const io::ObservationTable& table);

// The distances of the full data that the bootstrap counts the groups of
// the tree of, in the cells of a condensed file. Throws DataError for a
// distance that is not a finite number.
template <class Value>
std::vector<Value> bootstrap_distances(const std::string& path, const io::ObservationTable& table,
                                       const core::BootstrapSettings& settings);

struct GroupSupport {
  std::vector<std::string> node_labels;  // one per merge; none for --support none
  std::string table;                     // the text of P.support.tsv
};

// The counts of the groups of `tree` in the replicates and their fit;
// `bar` (if any) shows the replicates done.
GroupSupport group_support(const Options& options, const io::ObservationTable& table,
                           core::BootstrapSettings settings, const core::MergeTree& tree, ProgressBar* bar);

}  // namespace tree
