/*
 * Builds a tree from a pairs file and writes its outputs. Names are settled and checked before the
 * input is read, then the precision picks float or double cells for the whole run. The clustering
 * takes the pairs over and reports its failures as fields of its outcome, which become DataError
 * here. The merges move from that outcome into the tree the products are made of, so the notes
 * that read them come first.
 */
#include "tree/pairs_run.h"

#include <new>
#include <string>

#include "core/cuts.h"
#include "core/merge_tree.h"
#include "core/number_text.h"
#include "core/precision.h"
#include "core/run.h"
#include "io/input_text.h"
#include "io/read_error.h"
#include "tree/errors.h"
#include "io/pairs_file.h"
#include "io/labels.h"
#include "tree/output_names.h"
#include "tree/tree_products.h"
#include "io/tables.h"
#include "system/huge_page_memory.h"

namespace tree {
namespace {

using core::DataKind;

template <class Value>
std::string value_text(double value) {
  return core::shortest_text(value, core::precision_of<Value>);
}

template <class Value>
io::PairsFile<Value> read_pairs(const Options& options) {
  try {
    std::optional<core::Labels> labels;
    // The labels come first because the pairs reader takes them; without a labels path it gets an
    // empty optional.
    if (options.labels_path) labels = io::read_labels(*options.labels_path);
    return io::read_pairs_file<Value>(options.matrix_path, labels, options.threads);
  } catch (const io::ReadError& error) {
    throw DataError{error.what()};
  }
}

template <class Value>
std::string place_of_pair(const Options& options, const io::PairsFile<Value>& file, std::size_t index) {
  return options.matrix_path + ":" + std::to_string(file.line_of_pair(index));
}

template <class Value>
void tell_what_was_left_out(const core::RunOutcome& run, std::ostream& err) {
  const core::PairsNote& note = run.note;
  if (note.beyond_cutoff > 0) {
    err << "upgma-tree: note: " << note.beyond_cutoff << (note.beyond_cutoff == 1 ? " pair" : " pairs")
        << " at the cutoff or beyond it left out, " << note.within_cutoff << " within it used\n";
  }
  if (note.with_itself > 0) {
    err << "upgma-tree: note: " << note.with_itself << (note.with_itself == 1 ? " pair" : " pairs")
        << " of a thing with itself passed over\n";
  }
  // certain_merge counts from 1, and 0 stands for a tree certain throughout: 5 reads steps[4]. The
  // steps must still be in the outcome here.
  if (run.certain_merge == 0) {
    err << "upgma-tree: certain height: the whole tree (every merge joins groups whose pairs were all given)\n";
  } else {
    const core::MergeStep& step = run.steps[static_cast<std::size_t>(run.certain_merge - 1)];
    err << "upgma-tree: certain height: " << value_text<Value>(step.merge_value) << " (merge " << run.certain_merge
        << " of " << run.steps.size() << "): above it the tree depends on the pairs left out\n";
  }
}

// The outputs a run on pairs writes: as of a matrix, but a picture only
// when asked for and no cophenetic values.
OutputNames pairs_output_names(const Options& options) {
  OutputNames names = output_names(options);
  if (!options.svg) names.svg.clear();
  // make_outputs_in gives the products nothing to make the cophenetic text with, so no name may
  // ask for it.
  names.cophenetic.clear();
  return names;
}

// The run and its outputs with cells of the precision asked for.
template <class Value>
void make_outputs_in(const Options& options, const OutputNames& names, std::ostream& out, std::ostream& err) {
  const DataKind kind = options.kind.value_or(DataKind::dissimilarity);
  io::PairsFile<Value> file = read_pairs<Value>(options);
  // The names hold one entry more than there are things: three entries give a count of 2.
  const std::size_t count = file.names.size() - 1;
  core::RunSettings settings;
  settings.kind = kind;
  settings.self_similarity = options.self;
  settings.threads = options.threads;
  settings.tie_rule = options.tie_rule;
  settings.most_bytes = io::memory_to_hold();
  // Taken before the pairs are moved away below, since the message on memory needs their number.
  const std::size_t pairs = file.pairs.size();
  // options.cutoff must hold a value by now. After the move only the names and line numbers of the
  // file are used.
  core::RunOutcome run = core::run_clustering<Value>(
      core::PairCells<Value>{std::move(file.pairs), count, core::sparse_cutoff<Value>(*options.cutoff),
                             &os::huge_page_memory()},
      settings);
  if (run.beyond_memory) {
    throw DataError{options.matrix_path + ": " + io::pairs_beyond_memory(count, pairs, *run.beyond_memory)};
  }
  if (run.conflict) {
    throw DataError{place_of_pair(options, file, run.conflict->second_index) +
                    ": a pair given again with another value than on line " +
                    std::to_string(file.line_of_pair(run.conflict->first_index))};
  }
  // Fewer than two things have no merge between them, so this stands before the note on the
  // certain height and before the tree.
  if (count < 2) throw DataError{options.matrix_path + ": a tree needs two things, the pairs name " + std::to_string(count)};
  tell_what_was_left_out<Value>(run, err);

  const core::MergeTree tree(static_cast<int>(count), std::move(run.steps));
  const TreeOutcome made{tree,
                         run.scale,
                         core::precision_of<Value>,
                         file.names,
                         run.joined,
                         kind,
                         run.certain_merge,
                         "UPGMA dendrogram (" + std::to_string(count) + " things)",
                         "the pairs name",
                         {}};
  const std::optional<core::Cut> cut = settle_cut(options, made, err);
  // The null pointer is the progress bar: a run on pairs shows none.
  TreeProducts products = make_products(options, names, made, cut, err, nullptr);
  write_products(files_of(products, names.newick), "", out);
}

}  // namespace

void make_pairs_outputs(const Options& options, std::ostream& out, std::ostream& err) {
  // The names are trimmed before the check, so that it is given only what this run may write.
  const OutputNames names = pairs_output_names(options);
  refuse_outputs_onto_inputs(options, names);
  try {
    // A pairs file holds decimals, as a csv file does.
    if (core::run_precision(options.precision, false) == core::Precision::single) {
      make_outputs_in<float>(options, names, out, err);
    } else {
      make_outputs_in<double>(options, names, out, err);
    }
  } catch (const std::bad_alloc&) {
    // Where the need was within reach but the memory went elsewhere.
    throw DataError{options.matrix_path + ": not enough memory for the names, the pairs and their merges"};
  }
}

}  // namespace tree
