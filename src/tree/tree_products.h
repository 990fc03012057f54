#pragma once
// What a tree gives, the same for a matrix and for pairs: the cut with its
// warning when it falls on a tie, the refusals of --certain and of --lists,
// the outputs the names ask for, made one after another, and their writing
// with the lines for standard output.

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/cuts.h"
#include "core/merge_tree.h"
#include "core/precision.h"
#include "core/merge_step.h"
#include "io/labels.h"
#include "tree/options.h"
#include "tree/output_files.h"
#include "tree/output_names.h"
#include "tree/progress.h"

namespace tree {

// The tree of a run and what a route knows of it.
struct TreeOutcome {
  const core::MergeTree& tree;
  core::HeightScale scale;
  core::Precision precision;                  // of the run: the values as stored
  const core::Labels& labels;                 // things 1 to N (entry 0 unused)
  std::span<const core::JoinedGroup> joined;  // the tie rule `group`'s
  core::DataKind kind = core::DataKind::dissimilarity;
  int certain_merge = 0;  // of pairs: the first merge above the certain height; 0: every merge is certain
  std::string title;      // of the picture and the page, unless --title
  std::string holds;      // what the input has, for -k beyond the things: "the matrix has"
  // The text of the cophenetic values, of a matrix; none for pairs.
  std::function<std::string()> cophenetic;
  // With --bootstrap: each merge's support, the label of its node in the
  // Newick text (none: no labels), and the table of the groups.
  std::span<const std::string> node_labels = {};
  std::string support_table = {};
};

// The outputs of one tree: its Newick text, kept apart because the trees
// of several data sets share one file, the other outputs, and the lines
// for standard output.
struct TreeProducts {
  std::optional<std::string> newick;
  std::vector<OutputFile> files;
  std::string out;
};

// The heights of similarities: "heights are C - similarity".
std::string heights_convention(const core::HeightScale& scale, core::Precision precision);

// The cut that -k or --height asks for, its tie warning to `notes`. Throws
// DataError for a name that holds a comma under --lists, and for a cut or a
// list that reaches above the certain height under --certain; UsageError
// for -k beyond the things.
std::optional<core::Cut> settle_cut(const Options& options, const TreeOutcome& outcome, std::ostream& notes);

// Every output that `names` holds a name for, `bar` (if any) counting them;
// the note of the similarities' heights to `notes`.
TreeProducts make_products(const Options& options, const OutputNames& names, const TreeOutcome& outcome,
                           const std::optional<core::Cut>& cut, std::ostream& notes, ProgressBar* bar);

// The Newick file named `newick_name` first, then the other outputs.
std::vector<OutputFile> files_of(TreeProducts& products, const std::string& newick_name);

// Writes the files (write_outputs) and, before they take their names,
// standard output: the outputs named "-", then `printed`.
void write_products(std::vector<OutputFile> files, const std::string& printed, std::ostream& out);

}  // namespace tree
