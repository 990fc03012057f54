/*
 * Turns the finished tree of a run into the texts of its outputs and passes them on to be written.
 * The cut is settled first, so that a name, list or cut that must be refused throws before a text
 * is made. Every text is then built in memory from the same const outcome, with the Newick text
 * held apart from the rest. Last, the texts are gathered into one list, and those meant for
 * standard output are split off before the others go to their files.
 */
#include "tree/tree_products.h"

#include <iterator>
#include <utility>

#include "core/linkage.h"
#include "core/newick.h"
#include "core/number_text.h"
#include "io/read_error.h"
#include "io/tables.h"
#include "io/tree_page.h"
#include "tree/cut.h"
#include "tree/errors.h"
#include "tree/svg.h"

namespace tree {
namespace {

// The OTU lists of --lists put commas between the names of a group: a name
// that holds one would read back as two.
void refuse_commas_in_lists(const Options& options, const core::Labels& names) {
  if (!options.lists) return;
  // The message names the labels file when one was given, else the matrix file; the first name
  // with a comma ends the search.
  for (std::size_t t = 1; t < names.size(); ++t) {
    if (names[t].find(',') == std::string::npos) continue;
    throw DataError{options.labels_path.value_or(options.matrix_path) + ": the name " + io::shown(names[t]) +
                    " holds a comma, which the lists of --lists put between the names of a group"};
  }
}

// The heights as the merge values are stored, so that a height typed as a
// value of the file meets that value.
std::vector<ListHeight> stored(std::vector<ListHeight> heights, core::Precision precision) {
  for (ListHeight& height : heights) height.level = core::stored_value(height.level, precision);
  return heights;
}

// `certain_merge` counts from 1 and is itself the first merge left out: 4 returns merges 1 to 3, 1
// returns an empty list, and 0 returns them all.
std::vector<core::MergeStep> certain_merges(const core::MergeTree& tree, int certain_merge) {
  const std::vector<core::MergeStep>& steps = tree.merges();
  if (certain_merge == 0) return steps;
  return {steps.begin(), steps.begin() + (certain_merge - 1)};
}

// The merge value of the certain height, where some merge is uncertain.
std::optional<double> certain_value(const core::MergeTree& tree, int certain_merge) {
  if (certain_merge == 0) return std::nullopt;
  return tree.merge(certain_merge).merge_value;
}

}  // namespace

std::string heights_convention(const core::HeightScale& scale, core::Precision precision) {
  return "heights are " + core::shortest_fixed(scale.self(), precision) + " - similarity";
}

// The order matters: the names are tested before cut_for can write a tie warning to `notes`, and
// the test against the certain height comes last because it needs the cut.
std::optional<core::Cut> settle_cut(const Options& options, const TreeOutcome& outcome, std::ostream& notes) {
  refuse_commas_in_lists(options, outcome.labels);
  const std::optional<core::Cut> cut =
      cut_for(options, outcome.tree, outcome.scale, outcome.precision, outcome.joined, outcome.holds, notes);
  refuse_beyond_certain(options, outcome.tree, outcome.scale, outcome.precision, cut, outcome.certain_merge);
  return cut;
}

TreeProducts make_products(const Options& options, const OutputNames& names, const TreeOutcome& outcome,
                           const std::optional<core::Cut>& cut, std::ostream& notes, ProgressBar* bar) {
  const core::MergeTree& tree = outcome.tree;
  const core::HeightScale& scale = outcome.scale;
  const core::Labels& labels = outcome.labels;
  // Pairs leave the function empty, and calling an empty std::function would throw, so a name
  // alone is not enough.
  const bool cophenetic = !names.cophenetic.empty() && outcome.cophenetic;
  // The test of `options.lists` guards the dereference where the lists are made.
  const bool lists = !names.lists.empty() && options.lists;
  // Each condition adds 0 or 1, so a run with a Newick name, an SVG name and a cut counts 3. The
  // conditions must stay the same as those of the blocks below, or the bar would stop short of its
  // total or run past it.
  const std::int64_t outputs = !names.newick.empty() + !names.svg.empty() + !names.html.empty() + cophenetic +
                               cut.has_value() + lists + !names.merges.empty() + !names.linkage.empty() +
                               !names.support.empty();
  std::int64_t made = 0;
  const auto one_made = [&] {
    if (bar != nullptr) bar->show(++made, outputs);
  };
  if (bar != nullptr) bar->begin("writing", "outputs");
  TreeProducts products;
  std::vector<OutputFile>& files = products.files;
  if (!names.newick.empty()) {
    // Goes to `products.newick` and not to `files`; files_of later puts it at the front under its
    // name.
    products.newick = core::newick_text(tree, scale, labels, options.branch, outcome.joined, outcome.node_labels);
    one_made();
  }
  if (!names.support.empty()) {
    files.push_back({names.support, outcome.support_table});
    one_made();
  }
  if (!names.svg.empty()) {
    // The picture holds a bare pointer into the caller's cut, null for no groups, and a view of
    // the joined groups; both are used up by svg_text within this block.
    Picture picture = picture_of(options, outcome.title, cut ? &*cut : nullptr);
    picture.joined = outcome.joined;
    files.push_back({names.svg, svg_text(tree, scale, labels, picture)});
    one_made();
  }
  if (!names.html.empty()) {
    files.push_back({names.html, io::tree_page_html({tree.merges(), scale, outcome.precision, labels,
                                                     options.title.value_or(outcome.title),
                                                     certain_value(tree, outcome.certain_merge)})});
    one_made();
  }
  if (cophenetic) {
    files.push_back({names.cophenetic, outcome.cophenetic()});
    one_made();
  }
  // The cut itself calls for this table, just as it does in the count above.
  if (cut) {
    files.push_back({names.groups, io::groups_text(*cut, labels)});
    one_made();
  }
  if (lists) {
    files.push_back({names.lists, io::otu_lists_text(tree, scale, labels, stored(*options.lists, outcome.precision))});
    one_made();
  }
  if (!names.merges.empty()) {
    // Under --certain the list ends before the first uncertain merge; the linkage below still
    // takes all merges of the tree.
    const std::vector<core::MergeStep> merges =
        options.certain ? certain_merges(tree, outcome.certain_merge) : tree.merges();
    files.push_back({names.merges, io::merges_text(merges, outcome.precision)});
    one_made();
  }
  if (!names.linkage.empty()) {
    files.push_back(
        {names.linkage, io::linkage_text(core::scipy_linkage(tree.merges(), tree.count(), scale), outcome.precision)});
    one_made();
  }
  if (bar != nullptr) bar->clear();
  // Said once for the three outputs it tests for, and only after the bar is cleared.
  if (outcome.kind == core::DataKind::similarity &&
      (!names.newick.empty() || !names.svg.empty() || !names.linkage.empty())) {
    notes << "upgma-tree: similarity data: " << heights_convention(scale, outcome.precision) << "\n";
  }
  return products;
}

// Moves the texts out of `products`, so call it once for each: afterwards `newick` still holds a
// value, but its text is unspecified. `products.out` is left alone.
std::vector<OutputFile> files_of(TreeProducts& products, const std::string& newick_name) {
  std::vector<OutputFile> files;
  if (products.newick) files.push_back({newick_name, std::move(*products.newick)});
  std::move(products.files.begin(), products.files.end(), std::back_inserter(files));
  return files;
}

void write_products(std::vector<OutputFile> files, const std::string& printed, std::ostream& out) {
  // Must run before `files` is moved into write_outputs on the next line.
  const std::optional<std::string> to_standard_output = take_standard_output(files);
  write_outputs(std::move(files), [&] {
    if (to_standard_output) out << *to_standard_output;
    out << printed;
    // A stream may buffer its text and report a full disk only when flushed, so the state is
    // tested after the flush. The throw leaves through write_outputs, while the files do not yet
    // have their names.
    out.flush();
    if (!out) throw DataError{"standard output: cannot be written"};
  });
}

}  // namespace tree
