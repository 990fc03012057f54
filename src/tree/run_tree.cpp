#include "tree/run_tree.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "core/cophenetic.h"
#include "core/cuts.h"
#include "core/distances.h"
#include "core/matrix_warnings.h"
#include "core/merge_tree.h"
#include "core/metric_names.h"
#include "core/number_text.h"
#include "core/ties.h"
#include "io/history_file.h"
#include "tree/bootstrap_support.h"
#include "tree/clustering.h"
#include "tree/errors.h"
#include "io/proximity_input.h"
#include "io/labels.h"
#include "io/observation_table.h"
#include "tree/options.h"
#include "tree/pairs_run.h"
#include "tree/output_files.h"
#include "tree/output_names.h"
#include "tree/progress.h"
#include "tree/side_by_side.h"
#include "tree/tree_products.h"
#include "io/tables.h"
#include "system/usable_cpus.h"

namespace tree {
namespace {

using core::DataKind;

DataKind kind_of(const io::HistoryFile& history) { return core::data_kind_of(history.data_kind.view()); }

std::string kind_name(DataKind kind) { return kind == DataKind::dissimilarity ? "dissimilarity" : "similarity"; }

struct Settings {
  DataKind kind = DataKind::dissimilarity;
  std::string history_path;                    // the CLUM.DAT beside the matrix
  std::optional<io::HistoryFile> recorded;  // that CLUM.DAT, when it is there and its header reads
};

// CLUM.DAT belongs to a run on a dat matrix: it is read beside one only,
// in the matrix's folder, not in the current one. The data kind comes from
// the options, else from CLUM.DAT, else from the format when the format
// holds distances.
Settings settle(const Options& options, io::Format format, std::ostream& err) {
  Settings settings;
  settings.history_path = history_beside(options.matrix_path);
  const std::string& history_path = settings.history_path;
  std::optional<io::ReadError> unread;
  if (format == io::Format::dat && std::filesystem::exists(history_path)) {
    try {
      settings.recorded = io::read_history_file(history_path);
    } catch (const io::ReadError& error) {
      unread = error;
    }
  }
  if (options.kind) {
    if (unread) err << "upgma-tree: warning: " << unread->what() << "\n";
    settings.kind = *options.kind;
  } else if (unread) {
    throw DataError{unread->what()};
  } else if (settings.recorded) {
    settings.kind = kind_of(*settings.recorded);
  } else if (const std::optional<DataKind> implied = io::implied_kind(format)) {
    settings.kind = *implied;
  } else if (format == io::Format::dat) {
    throw UsageError{"no " + history_path + " beside the matrix to tell the data kind: give --kind dis|sim"};
  } else {
    throw UsageError{"a " + std::string(io::name_of(format)) + " matrix does not tell its data kind: give --kind dis|sim"};
  }
  return settings;
}

// Says so when the tree does not agree with the merges of CLUM.DAT.
void compare_with_history(const Settings& settings, const core::MergeTree& tree, std::ostream& err) {
  if (!settings.recorded) return;
  const io::HistoryFile& recorded = *settings.recorded;
  const std::string& history_path = settings.history_path;
  const std::string warning = "upgma-tree: warning: " + history_path;
  if (recorded.count != tree.count()) {
    err << warning << " holds a run of " << recorded.count << " things, this tree has " << tree.count()
        << ": merges not compared\n";
    return;
  }
  if (kind_of(recorded) != settings.kind) {
    err << warning << " holds a run on " << kind_name(kind_of(recorded)) << " data, this tree is made of "
        << kind_name(settings.kind) << " data: merges not compared\n";
    return;
  }
  if (recorded.merges_error) {
    err << "upgma-tree: warning: merges not compared: " << recorded.merges_error->what() << "\n";
    return;
  }
  for (int m = 1; m <= tree.merge_count(); ++m) {
    const core::MergeStep& own = tree.merge(m);
    const io::MergeRecord& there = recorded.merges[m - 1];
    const std::string own_value = io::merge_value_field(static_cast<float>(own.merge_value));
    if (own.keep_label != there.keep_label || own.drop_label != there.drop_label || own_value != there.value_field) {
      err << warning << " does not agree with this tree from merge " << m << " on: " << history_path << " joins "
          << there.keep_label << " and " << there.drop_label << " at " << there.value_field << ", the matrix joins "
          << own.keep_label << " and " << own.drop_label << " at " << own_value << "\n";
      return;
    }
  }
}

void warn_of_self(const Options& options, const Settings& settings, std::ostream& err) {
  if (settings.kind == DataKind::dissimilarity) {
    if (options.self) err << "upgma-tree: warning: --self is for similarity data; ignored\n";
  }
}

// A height that no picture, Newick text or linkage matrix can hold: an
// infinite similarity makes the default self-similarity infinite under the
// legacy rules.
void refuse_heights_not_finite(const std::string& path, const core::MergeTree& tree, const core::HeightScale& scale) {
  const int merge = core::first_merge_without_finite_height(tree.merges(), scale);
  if (merge == 0) return;
  const double height = scale.height_of(tree.merge(merge).merge_value);
  throw DataError{path + ": merge " + std::to_string(merge) + " would stand at the height " +
                  (std::isnan(height) ? "nan" : height > 0 ? "inf" : "-inf") + " (" +
                  core::shortest_fixed(scale.self()) + " - " + core::shortest_fixed(tree.merge(merge).merge_value) +
                  "): a tree whose heights are not finite numbers can be neither drawn nor written; give --self"};
}

std::string picture_title(const Settings& settings, int count, const core::HeightScale& scale,
                          core::Precision precision) {
  std::string title = "UPGMA dendrogram";
  if (settings.recorded && !settings.recorded->title.empty()) {
    title += ": " + settings.recorded->title;
  }
  title += " (" + std::to_string(count) + " things, " + kind_name(settings.kind);
  if (settings.kind == DataKind::similarity) title += "; " + heights_convention(scale, precision);
  return title + ")";
}

// Pairs listed for each tied merge.
constexpr std::size_t listed_tied_pairs = 10;

// The note on standard error that tells of ties, for every run that had
// them; none without ties.
std::optional<std::string> ties_note(const std::vector<core::TiedMerge>& ties) {
  if (ties.empty()) return std::nullopt;
  std::size_t another = 0, perhaps = 0;
  for (const core::TiedMerge& tie : ties) {
    another += tie.effect == core::TieEffect::another_tree;
    perhaps += tie.effect == core::TieEffect::perhaps_another_tree;
  }
  std::string note = "upgma-tree: note: " + std::to_string(ties.size()) + (ties.size() == 1 ? " merge" : " merges") +
                     " chose among tied pairs, ";
  if (another > 0) {
    note += "and at " + std::to_string(another) + " of them another choice gives another tree";
  } else if (perhaps > 0) {
    note += "and at " + std::to_string(perhaps) + " of them another choice may give another tree";
  } else {
    note += "each time with the same tree whichever pair is chosen";
  }
  return note + "; --ties lists them\n";
}

// What to give when the values look like the other kind.
std::string kind_hint(const core::MatrixWarning& warning, DataKind kind) {
  if (warning.fault != core::MatrixFault::kind_looks_wrong) return "";
  return kind == DataKind::dissimilarity ? " (--kind sim if they are)" : " (--kind dis if they are)";
}

std::string correlation_line(const std::optional<double>& r) {
  return "cophenetic correlation: " + (r ? core::fixed(*r, 12) : std::string("undefined (no variation)")) + "\n";
}

// The words of a reader that stopped, and which format it read when the
// format was told from the content.
DataError read_failure(io::ReadError error, const io::FormatChoice& choice) {
  if (choice.recognised) error.read_as = io::name_of(choice.format);
  return DataError{io::failure_text(error, "--format")};
}

// The matrix file, read once, so that a pipe serves as a file does.
io::InputText matrix_text(const Options& options) {
  try {
    return io::read_input(options.matrix_path);
  } catch (const io::ReadError& error) {
    throw DataError{error.what()};
  }
}

io::FormatChoice format_of(const Options& options, io::InputText& text) {
  try {
    return io::choose_format(text, options.format);
  } catch (const io::ReadError& error) {
    throw DataError{error.what()};
  }
}

// The data sets of the matrix file: one, or those of a PHYLIP file that
// holds several.
template <class Value>
std::vector<io::ProximityInput<Value>> read_input(const Options& options, io::InputText& text,
                                                  const io::FormatChoice& choice, ProgressBar& bar) {
  std::optional<std::size_t> count;
  if (options.count) count = static_cast<std::size_t>(*options.count);
  bar.begin("reading", "bytes");
  io::Slicing slicing;
  slicing.threads = options.threads;
  slicing.progress = [&bar](std::size_t done, std::size_t total) {
    bar.show(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
  };
  try {
    std::vector<io::ProximityInput<Value>> data_sets =
        io::read_data_sets<Value>(text, choice.format, count, choice.also, slicing);
    bar.clear();
    return data_sets;
  } catch (const io::ReadError& error) {
    throw read_failure(error, choice);
  }
}

core::Labels labels_for(const Options& options, std::size_t count, const std::optional<core::Labels>& file_labels) {
  if (options.labels_path) {
    try {
      return io::read_labels(*options.labels_path, static_cast<int>(count));
    } catch (const io::ReadError& error) {
      throw DataError{error.what()};
    }
  }
  return file_labels ? *file_labels : core::thing_numbers(count);
}

// The data sets of the matrix, its format and the settings they lead to;
// the input is closed, and its bytes let go, before the merges.
// The support of the groups of a tree, for a run with --bootstrap.
using SupportOf = std::function<GroupSupport(const core::MergeTree& tree, ProgressBar* bar)>;

template <class Value>
struct MatrixRead {
  io::FormatChoice choice;
  Settings settings;
  std::vector<io::ProximityInput<Value>> data_sets;
  SupportOf support_of;  // empty without --bootstrap
};

template <class Value>
MatrixRead<Value> read_matrix(const Options& options, io::InputText text, const io::FormatChoice& choice,
                              Settings settings, ProgressBar& bar) {
  return {choice, std::move(settings), read_input<Value>(options, text, choice, bar), {}};
}

// `path` with ".N" before the extension of its file name, or at its end.
std::string numbered_path(const std::string& path, const std::string& number) {
  const std::size_t name = path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= name) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

// The names of the outputs of one data set, numbered when the file holds
// several: tree.3.svg, merges.3.txt. The Newick file, which holds the
// trees of them all, keeps its name; so do "-" and a name that is written
// in place (/dev/stdout, a FIFO, a device), which take the outputs of
// every data set one after another.
OutputNames data_set_names(const Options& options, std::optional<std::size_t> data_set) {
  if (!data_set) return output_names(options);
  const std::string number = '.' + std::to_string(*data_set);
  Options numbered = options;
  numbered.prefix += number;
  OutputNames names = output_names(numbered);
  names.newick = output_names(options).newick;
  for (std::string* name : {&names.merges, &names.linkage}) {
    if (name->empty() || *name == standard_stream_name || written_in_place(*name)) continue;
    *name = numbered_path(*name, number);
  }
  return names;
}

// Everything after the choice of the format and the data kind for one
// matrix, with cells of the precision asked for. Warnings and notes go to
// `notes` as they arise; `bar` (if any) shows the merges and then the
// outputs made, and is cleared before a note; at most `threads` threads
// share the merges (0: as many as pay).
// The cells of `input` are taken: the merges work in them. `support_of`,
// when given, finds how sure each group is.
template <class Value>
TreeProducts matrix_products(const Options& options, const Settings& settings, io::ProximityInput<Value>& input,
                             const OutputNames& names, std::ostream& notes, ProgressBar* bar, unsigned threads,
                             const SupportOf& support_of = {}) {
  MatrixCells<Value> matrix(input, threads);
  const int count = static_cast<int>(matrix.count());
  core::RunSettings run_settings;
  run_settings.kind = settings.kind;
  run_settings.limits = options.limits;
  run_settings.self_similarity = options.self;
  run_settings.threads = threads;
  run_settings.tie_rule = options.tie_rule;
  // The loop asks its watch after every step: the bar is shown every
  // hundredth part of the merges and after the last.
  if (bar != nullptr) {
    run_settings.watch = [bar](std::int32_t done, std::int32_t total) {
      const std::int32_t stride = (total + 99) / 100;
      if (done % stride == 0 || done == total) bar->show(done, total);
      return true;
    };
  }
  core::RunOutcome outcome = matrix.cluster(options.matrix_path, run_settings);
  if (bar != nullptr) bar->clear();
  const std::vector<core::MatrixWarning>& warnings = outcome.warnings;
  const core::HeightScale scale = outcome.scale;
  const core::MergeTree tree(count, std::move(outcome.steps));
  compare_with_history(settings, tree, notes);
  for (const core::MatrixWarning& warning : warnings) {
    notes << "upgma-tree: warning: " << options.matrix_path << " " << core::warning_text(warning, settings.kind)
          << kind_hint(warning, settings.kind) << "\n";
  }
  const core::Labels labels = labels_for(options, matrix.count(), input.labels);
  warn_of_self(options, settings, notes);
  refuse_heights_not_finite(options.matrix_path, tree, scale);
  const std::optional<GroupSupport> support = support_of ? std::optional(support_of(tree, bar)) : std::nullopt;
  constexpr core::Precision precision = core::precision_of<Value>;
  const TreeOutcome made{tree,
                         scale,
                         precision,
                         labels,
                         outcome.joined,
                         settings.kind,
                         0,
                         picture_title(settings, count, scale, precision),
                         "the matrix has",
                         [&] { return io::cophenetic_text(core::BasicCopheneticMatrix<Value>(tree, scale.self())); },
                         support ? std::span<const std::string>(support->node_labels) : std::span<const std::string>(),
                         support ? support->table : std::string()};
  const std::optional<core::Cut> cut = settle_cut(options, made, notes);
  const bool all = options.names_no_output();
  std::optional<double> correlation;
  if (all || options.cophenetic) correlation = matrix.correlation(tree);
  // The rule `group` chooses no pair among tied ones.
  const std::optional<std::vector<core::TiedMerge>> ties =
      options.tie_rule == core::TieRule::last ? matrix.ties(settings.kind, tree.merges(), listed_tied_pairs)
                                              : std::nullopt;
  if (ties) {
    if (const std::optional<std::string> note = ties_note(*ties)) notes << *note;
  }
  TreeProducts products = make_products(options, names, made, cut, notes, bar);
  if (all || options.cophenetic) products.out += correlation_line(correlation);
  if (options.ties) {
    products.out +=
        ties ? io::ties_text(*ties, precision) : "ties not looked for: the matrix holds NaN or infinity\n";
  }
  return products;
}

// Each line of `text` after `before` and then `marker`.
std::string marked_lines(const std::string& text, std::size_t before, const std::string& marker) {
  std::string marked;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view line(text.data() + at, end - at);
    marked.append(line.substr(0, before)).append(marker).append(line.substr(before));
    at = end;
  }
  return marked;
}

// The trees of several data sets, made side by side on every core (on
// --threads threads when it is given), the merges of each on one: the
// Newick file holds one tree a line in their order, the other outputs are
// numbered from 1, and every line a data set writes on standard output or
// error says which data set it is of.
template <class Value>
std::vector<OutputFile> data_set_outputs(const Options& options, const Settings& settings,
                                         std::vector<io::ProximityInput<Value>>& data_sets, std::string& out,
                                         std::ostream& err, ProgressBar& bar) {
  struct Made {
    TreeProducts products;
    std::string notes;
  };
  bar.begin("merges", "data sets");
  const std::vector<Made> made = side_by_side<Made>(
      data_sets.size(), options.threads,
      [&](std::size_t i) {
        const std::string marker = "data set " + std::to_string(i + 1) + ": ";
        std::ostringstream notes;
        try {
          TreeProducts products =
              matrix_products(options, settings, data_sets[i], data_set_names(options, i + 1), notes, nullptr, 1);
          return Made{std::move(products), notes.str()};
        } catch (const DataError& error) {
          throw DataError{marker + error.message};
        } catch (const UsageError& error) {
          throw UsageError{marker + error.message};
        }
      },
      [&bar, &data_sets](std::size_t finished) {
        bar.show(static_cast<std::int64_t>(finished), static_cast<std::int64_t>(data_sets.size()));
      });
  bar.clear();
  std::vector<OutputFile> files;
  std::string newick;
  for (std::size_t i = 0; i < made.size(); ++i) {
    const std::string marker = "data set " + std::to_string(i + 1) + ": ";
    err << marked_lines(made[i].notes, std::string("upgma-tree: ").size(), marker);
    out += marked_lines(made[i].products.out, 0, marker);
    if (made[i].products.newick) newick += *made[i].products.newick;
  }
  if (options.names_no_output() || options.newick) files.push_back({output_names(options).newick, newick});
  for (const Made& each : made) files.insert(files.end(), each.products.files.begin(), each.products.files.end());
  return files;
}

// Everything after the choice of the format and the data kind, with cells
// of the precision asked for.
template <class Value>
void make_outputs_in(const Options& options, MatrixRead<Value> read, std::ostream& out, std::ostream& err,
                     ProgressBar& bar) {
  const Settings& settings = read.settings;
  std::vector<io::ProximityInput<Value>>& data_sets = read.data_sets;
  if (const std::optional<io::OtherReading>& other = data_sets.front().other_reading) {
    err << "upgma-tree: warning: " << io::other_reading_text(options.matrix_path, read.choice.format, *other, {"--format ", ""})
        << "\n";
  }
  std::vector<OutputFile> files;
  std::string printed;
  if (data_sets.size() == 1) {
    bar.begin("merges", "merges");
    TreeProducts products = matrix_products(options, settings, data_sets.front(),
                                            data_set_names(options, std::nullopt), err, &bar, options.threads,
                                            read.support_of);
    files = files_of(products, output_names(options).newick);
    printed = std::move(products.out);
  } else {
    for (std::size_t i = 1; i <= data_sets.size(); ++i) refuse_outputs_onto_inputs(options, data_set_names(options, i));
    files = data_set_outputs(options, settings, data_sets, printed, err, bar);
  }
  write_products(std::move(files), printed, out);
}

// The rows of a table of observations, their distances the cells, as a
// condensed file's are. With --bootstrap the distances are the
// bootstrap's, so that the tree written is the one whose groups the
// replicates count; `table` is then read again for the replicates.
template <class Value>
MatrixRead<Value> observations_read(const Options& options, const io::ObservationTable& table, ProgressBar& bar,
                                    std::ostream& notes) {
  bar.begin("distances", "pairs");
  bar.show(0, 0);
  io::CondensedCells<Value> condensed{table.rows, {}};
  SupportOf support_of;
  if (options.bootstrap) {
    core::BootstrapSettings settings = bootstrap_settings(options, notes);
    condensed.cells = bootstrap_distances<Value>(options.matrix_path, table, settings);
    support_of = [&options, &table, settings](const core::MergeTree& tree, ProgressBar* shown) {
      return group_support(options, table, settings, tree, shown);
    };
  } else {
    condensed.cells.resize(core::condensed_size(table.rows));
    const core::Observations observations{table.values.data(), table.rows, table.columns};
    const core::DistanceMeasure measure{*core::scipy_metric(options.metric), options.p.value_or(2.0)};
    core::condensed_distances<Value>(observations, measure, {}, condensed.cells, options.threads);
  }
  io::ProximityInput<Value> input;
  input.labels = table.labels;
  input.condensed = std::move(condensed);
  std::vector<io::ProximityInput<Value>> data_sets;
  data_sets.push_back(std::move(input));
  return {io::FormatChoice{io::Format::condensed, false, std::nullopt}, Settings{}, std::move(data_sets),
          std::move(support_of)};
}

void make_observation_outputs(const Options& options, std::ostream& out, std::ostream& err, bool progress_shown) {
  refuse_outputs_onto_inputs(options, output_names(options));
  io::InputText text = matrix_text(options);
  io::ObservationTable table;
  try {
    io::Slicing slicing;
    slicing.threads = options.threads;
    table = io::read_observation_table(text, options.format, slicing);
  } catch (const io::ReadError& error) {
    throw DataError{error.what()};
  }
  ProgressBar bar = progress_shown ? ProgressBar(err, progress_delay()) : ProgressBar();
  if (options.precision == core::Precision::single) {
    make_outputs_in<float>(options, observations_read<float>(options, table, bar, err), out, err, bar);
  } else {
    make_outputs_in<double>(options, observations_read<double>(options, table, bar, err), out, err, bar);
  }
}

void make_outputs(const Options& options, std::ostream& out, std::ostream& err, bool progress_shown) {
  if (options.pairs) {
    make_pairs_outputs(options, out, err);
    return;
  }
  if (options.observations) {
    make_observation_outputs(options, out, err, progress_shown);
    return;
  }
  refuse_outputs_onto_inputs(options, output_names(options));
  io::InputText text = matrix_text(options);
  const io::FormatChoice choice = format_of(options, text);
  Settings settings = settle(options, choice.format, err);
  // One bar over the run's stages, its delay counted from their start.
  ProgressBar bar = progress_shown ? ProgressBar(err, progress_delay()) : ProgressBar();
  if (core::run_precision(options.precision, io::holds_single_values(choice.format)) == core::Precision::single) {
    make_outputs_in<float>(options, read_matrix<float>(options, std::move(text), choice, std::move(settings), bar), out,
                           err, bar);
  } else {
    make_outputs_in<double>(options, read_matrix<double>(options, std::move(text), choice, std::move(settings), bar),
                            out, err, bar);
  }
}

}  // namespace

int run_tree(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // Nearest rounding, no trapping, as in upgma: the same merges to the bit.
  std::fesetenv(FE_DFL_ENV);
  try {
    Options options = parse_options(arguments);
    options.threads = os::threads_or_usable_cpus(options.threads);
    if (options.help || options.version) {
      out << (options.help ? help_text() : version_text());
      out.flush();
      return out ? 0 : 1;
    }
    // Warnings and notes go where errors go, unless --quiet.
    std::ostream discarded(nullptr);
    make_outputs(options, out, options.quiet ? discarded : err, !options.quiet && is_terminal_standard_error(err));
    return 0;
  } catch (const UsageError& error) {
    err << "upgma-tree: " << error.message << "\nTry 'upgma-tree --help' for more information.\n";
    return 2;
  } catch (const DataError& error) {
    err << "upgma-tree: " << error.message << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "upgma-tree: not enough memory for a matrix of this size\n";
    return 1;
  } catch (const std::exception& error) {
    err << "upgma-tree: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace tree
