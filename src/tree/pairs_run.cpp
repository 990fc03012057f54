#include "tree/pairs_run.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "core/cuts.h"
#include "core/linkage.h"
#include "core/merge_tree.h"
#include "core/newick.h"
#include "core/number_text.h"
#include "core/precision.h"
#include "core/sparse_merge_loop.h"
#include "io/read_error.h"
#include "tree/errors.h"
#include "io/pairs_file.h"
#include "io/labels.h"
#include "tree/output_files.h"
#include "tree/output_names.h"
#include "tree/svg.h"
#include "io/tables.h"
#include "io/tree_page.h"
#include "system/huge_page_memory.h"

namespace tree {
namespace {

using core::DataKind;

// The precision of the cells as a type: float for single, double for double.
template <class Value>
constexpr core::Precision precision_of = std::is_same_v<Value, float> ? core::Precision::single
                                                                      : core::Precision::double_;

template <class Value>
std::string value_text(double value) {
  return core::shortest_text(value, precision_of<Value>);
}

template <class Value>
io::PairsFile<Value> read_pairs(const Options& options) {
  try {
    std::optional<Labels> labels;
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
void tell_what_was_left_out(const core::PairsNote& note, const core::SparseRun<Value>& run, std::ostream& err) {
  if (note.beyond_cutoff > 0) {
    err << "upgma-tree: note: " << note.beyond_cutoff << (note.beyond_cutoff == 1 ? " pair" : " pairs")
        << " at the cutoff or beyond it left out, " << note.within_cutoff << " within it used\n";
  }
  if (note.with_itself > 0) {
    err << "upgma-tree: note: " << note.with_itself << (note.with_itself == 1 ? " pair" : " pairs")
        << " of a thing with itself passed over\n";
  }
  if (run.certain_merge == 0) {
    err << "upgma-tree: certain height: the whole tree (every merge joins groups whose pairs were all given)\n";
  } else {
    const core::MergeStep& step = run.steps[static_cast<std::size_t>(run.certain_merge - 1)];
    err << "upgma-tree: certain height: " << value_text<Value>(step.merge_value) << " (merge " << run.certain_merge
        << " of " << run.steps.size() << "): above it the tree depends on the pairs left out\n";
  }
}

// Whether a level lies below the certain height: every merge it applies
// comes before the first one that holds a pair left out.
template <class Value>
bool below_certain(const core::SparseRun<Value>& run, DataKind kind, Value level) {
  if (run.certain_merge == 0) return true;
  const auto certain = static_cast<Value>(run.steps[static_cast<std::size_t>(run.certain_merge - 1)].merge_value);
  return kind == DataKind::dissimilarity ? level < certain : level > certain;
}

template <class Value>
void refuse_above_certain(const Options& options, const core::SparseRun<Value>& run, DataKind kind) {
  if (!options.certain) return;
  auto refuse = [&](const std::string& what) {
    throw DataError{what + " lies at or above the certain height, " +
                    value_text<Value>(run.steps[static_cast<std::size_t>(run.certain_merge - 1)].merge_value) +
                    " (--certain)"};
  };
  if (options.level && !below_certain(run, kind, static_cast<Value>(*options.level))) {
    refuse("--height " + value_text<Value>(*options.level));
  }
  if (options.lists) {
    for (const ListHeight& height : *options.lists) {
      if (!below_certain(run, kind, static_cast<Value>(height.level))) refuse("the list height " + height.text);
    }
  }
  if (options.groups && run.certain_merge != 0 &&
      static_cast<int>(run.steps.size()) + 1 - *options.groups >= run.certain_merge) {
    refuse("the cut into " + std::to_string(*options.groups) + " groups");
  }
}

// The heights as the merge values are stored, so that a height typed as a
// value of the file meets that value.
template <class Value>
std::vector<ListHeight> stored(std::vector<ListHeight> heights) {
  for (ListHeight& height : heights) height.level = static_cast<Value>(height.level);
  return heights;
}

template <class Value>
std::vector<core::MergeStep> certain_merges(const core::SparseRun<Value>& run) {
  if (run.certain_merge == 0) return run.steps;
  return {run.steps.begin(), run.steps.begin() + (run.certain_merge - 1)};
}

// The merge value of the certain height, where some merge is uncertain.
template <class Value>
std::optional<double> certain_value(const core::SparseRun<Value>& run) {
  if (run.certain_merge == 0) return std::nullopt;
  return run.steps[static_cast<std::size_t>(run.certain_merge - 1)].merge_value;
}

// The outputs a run on pairs writes: as of a matrix, but a picture only
// when asked for and no cophenetic values.
OutputNames pairs_output_names(const Options& options) {
  OutputNames names = output_names(options);
  if (!options.svg) names.svg.clear();
  names.cophenetic.clear();
  return names;
}

// The similarity of a thing to itself, stored as the cells are: --self, or
// as for the full matrix the pairs describe.
template <class Value>
Value self_similarity(const Options& options, const core::ThingPairs<Value>& pairs, Value cutoff) {
  if (options.self) return static_cast<Value>(*options.self);
  return core::default_self_similarity(pairs, cutoff);
}

// The run and its outputs with cells of the precision asked for.
template <class Value>
void make_outputs_in(const Options& options, const OutputNames& names, std::ostream& out, std::ostream& err) {
  const DataKind kind = options.kind.value_or(DataKind::dissimilarity);
  io::PairsFile<Value> file = read_pairs<Value>(options);
  const std::size_t count = file.names.size() - 1;
  const Value cutoff = core::sparse_cutoff<Value>(*options.cutoff);
  const Value self = kind == DataKind::similarity ? self_similarity(options, file.pairs, cutoff) : Value{0};
  core::SparseRun<Value> run =
      core::run_sparse_merge_loop(count, std::move(file.pairs), cutoff, kind, options.threads,
                                  &records::huge_page_memory());
  if (run.conflict) {
    throw DataError{place_of_pair(options, file, run.conflict->second_index) +
                    ": a pair given again with another value than on line " +
                    std::to_string(file.line_of_pair(run.conflict->first_index))};
  }
  if (count < 2) throw DataError{options.matrix_path + ": a tree needs two things, the pairs name " + std::to_string(count)};
  tell_what_was_left_out(run.note, run, err);
  refuse_above_certain(options, run, kind);

  const Labels& labels = file.names;
  const core::MergeTree tree(static_cast<int>(count), run.steps);
  const core::HeightScale scale(kind, self);
  const bool all = options.names_no_output();
  std::optional<core::Cut> cut;
  if (options.groups) {
    if (*options.groups > tree.count()) {
      throw UsageError{"-k " + std::to_string(*options.groups) + ": the pairs name only " + std::to_string(tree.count()) +
                       " things"};
    }
    cut = core::cut_into_groups(tree, scale, *options.groups);
  } else if (options.level) {
    cut = core::cut_at_level(tree, scale, *options.level);
  }

  std::vector<OutputFile> files;
  if (all || options.newick) files.push_back({names.newick, core::newick_text(tree, scale, labels, options.branch)});
  if (options.svg) {
    const Picture picture =
        picture_of(options, "UPGMA dendrogram (" + std::to_string(count) + " things)", cut ? &*cut : nullptr);
    files.push_back({names.svg, svg_text(tree, scale, labels, picture)});
  }
  if (options.html) {
    const std::string title = options.title.value_or("UPGMA dendrogram (" + std::to_string(count) + " things)");
    files.push_back({names.html, io::tree_page_html({tree.merges(), scale, precision_of<Value>, labels, title,
                                                     certain_value(run)})});
  }
  if (cut) files.push_back({names.groups, io::groups_text(*cut, labels)});
  if (options.lists) files.push_back({names.lists, io::otu_lists_text(tree, scale, labels, stored<Value>(*options.lists))});
  if (options.merges_path) {
    files.push_back({names.merges, io::merges_text(options.certain ? certain_merges(run) : run.steps, precision_of<Value>)});
  }
  if (options.linkage_path) {
    files.push_back({names.linkage, io::linkage_text(core::scipy_linkage(tree.merges(), tree.count(), scale))});
  }
  const std::optional<std::string> to_standard_output = take_standard_output(files);
  write_outputs(std::move(files), [&] {
    if (to_standard_output) out << *to_standard_output;
    out.flush();
    if (!out) throw DataError{"standard output: cannot be written"};
  });
}

}  // namespace

void make_pairs_outputs(const Options& options, std::ostream& out, std::ostream& err) {
  const OutputNames names = pairs_output_names(options);
  refuse_outputs_onto_inputs(options, names);
  if (options.precision == core::Precision::single) {
    make_outputs_in<float>(options, names, out, err);
  } else {
    make_outputs_in<double>(options, names, out, err);
  }
}

}  // namespace tree
