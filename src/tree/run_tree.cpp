#include "tree/run_tree.h"

#include <cfenv>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/cophenetic.h"
#include "core/cuts.h"
#include "core/linkage.h"
#include "core/merge_tree.h"
#include "core/newick.h"
#include "core/number_text.h"
#include "core/ties.h"
#include "io/history_file.h"
#include "tree/clustering.h"
#include "tree/errors.h"
#include "io/proximity_input.h"
#include "io/labels.h"
#include "tree/negative_distances.h"
#include "tree/options.h"
#include "tree/pairs_run.h"
#include "tree/output_files.h"
#include "tree/svg.h"
#include "io/tables.h"

namespace tree {
namespace {

const std::string history_path = io::history_file_name;

using core::DataKind;

DataKind kind_of(const io::HistoryFile& history) { return core::data_kind_of(history.data_kind.view()); }

std::string kind_name(DataKind kind) { return kind == DataKind::dissimilarity ? "dissimilarity" : "similarity"; }

struct Settings {
  DataKind kind = DataKind::dissimilarity;
  std::optional<io::HistoryFile> recorded;  // CLUM.DAT, when it is there and its header reads
};

// CLUM.DAT belongs to a run on a dat matrix: it is read beside one only.
// The data kind comes from the options, else from CLUM.DAT, else from the
// format when the format holds distances.
Settings settle(const Options& options, io::Format format, std::ostream& err) {
  Settings settings;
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
    throw UsageError{"no " + history_path + " here to tell the data kind: give --kind dis|sim"};
  } else {
    throw UsageError{"a " + std::string(io::name_of(format)) + " matrix does not tell its data kind: give --kind dis|sim"};
  }
  return settings;
}

// Says so when the tree does not agree with the merges of CLUM.DAT.
void compare_with_history(const Settings& settings, const core::MergeTree& tree, std::ostream& err) {
  if (!settings.recorded) return;
  const io::HistoryFile& recorded = *settings.recorded;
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

template <class Value>
core::HeightScale scale_for(const Options& options, const Settings& settings,
                            const core::BasicProximityMatrix<Value>& matrix, std::ostream& err) {
  if (settings.kind == DataKind::dissimilarity) {
    if (options.self) err << "upgma-tree: warning: --self is for similarity data; ignored\n";
  }
  return core::height_scale_for(settings.kind, matrix, options.self);
}

std::string convention_of(const core::HeightScale& scale, core::Precision precision) {
  return "heights are " + core::shortest_fixed(scale.self(), precision) + " - similarity";
}

std::optional<core::Cut> cut_for(const Options& options, const core::MergeTree& tree, const core::HeightScale& scale,
                           std::ostream& err) {
  std::optional<core::Cut> cut;
  if (options.groups) {
    if (*options.groups > tree.count()) {
      throw UsageError{"-k " + std::to_string(*options.groups) + ": the matrix has only " +
                       std::to_string(tree.count()) + " things"};
    }
    cut = core::cut_into_groups(tree, scale, *options.groups);
  } else if (options.level) {
    cut = core::cut_at_level(tree, scale, *options.level);
  }
  if (cut && cut->tied_merge) {
    const int m = *cut->tied_merge;
    err << "upgma-tree: warning: the cut falls on a tie: merges " << m << " and " << m + 1 << " both join at "
        << core::shortest_fixed(tree.merge(m).merge_value, options.precision)
        << ", so another order of the tied merges gives other "
        << cut->group_count << " groups\n";
  }
  return cut;
}

std::string picture_title(const Settings& settings, int count, const core::HeightScale& scale,
                          core::Precision precision) {
  std::string title = "UPGMA dendrogram";
  if (settings.recorded && !settings.recorded->title.empty()) {
    title += ": " + settings.recorded->title;
  }
  title += " (" + std::to_string(count) + " things, " + kind_name(settings.kind);
  if (settings.kind == DataKind::similarity) title += "; " + convention_of(scale, precision);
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

template <class Value>
io::ProximityInput<Value> read_input(const Options& options, io::InputText& text, const io::FormatChoice& choice) {
  std::optional<std::size_t> count;
  if (options.count) count = static_cast<std::size_t>(*options.count);
  try {
    return io::read_proximities<Value>(text, choice.format, count);
  } catch (const io::ReadError& error) {
    throw read_failure(error, choice);
  }
}

template <class Value>
Labels labels_for(const Options& options, const io::ProximityInput<Value>& input) {
  const auto count = static_cast<int>(input.matrix.count());
  if (options.labels_path) {
    try {
      return io::read_labels(*options.labels_path, count);
    } catch (const io::ReadError& error) {
      throw DataError{error.what()};
    }
  }
  return input.labels ? *input.labels : core::thing_numbers(input.matrix.count());
}

// The matrix, its format and the settings it leads to; the input is
// closed, and its bytes let go, before the merges.
template <class Value>
struct MatrixRead {
  io::FormatChoice choice;
  Settings settings;
  io::ProximityInput<Value> input;
};

template <class Value>
MatrixRead<Value> read_matrix(const Options& options, io::InputText text, const io::FormatChoice& choice,
                              Settings settings) {
  return {choice, std::move(settings), read_input<Value>(options, text, choice)};
}

// Everything after the choice of the format and the data kind, with cells
// of the precision asked for.
template <class Value>
void make_outputs_in(const Options& options, MatrixRead<Value> read, std::ostream& out, std::ostream& err) {
  const Settings& settings = read.settings;
  const io::ProximityInput<Value>& input = read.input;
  const core::BasicProximityMatrix<Value>& matrix = input.matrix;
  const int count = static_cast<int>(matrix.count());
  const core::MergeTree tree(count, cluster_matrix(options.matrix_path, matrix, settings.kind, options.limits, options.threads));
  compare_with_history(settings, tree, err);
  if (auto warning = negative_distance_warning(options.matrix_path, settings.kind, matrix)) {
    err << "upgma-tree: warning: " << *warning << "\n";
  }
  const Labels labels = labels_for(options, input);
  const core::HeightScale scale = scale_for(options, settings, matrix, err);
  const bool all = options.names_no_output();
  const std::optional<core::Cut> cut = cut_for(options, tree, scale, err);
  const std::optional<std::vector<core::TiedMerge>> ties =
      core::tied_merges(matrix, settings.kind, tree.merges(), listed_tied_pairs);
  if (ties) {
    if (const std::optional<std::string> note = ties_note(*ties)) err << *note;
  }

  std::vector<OutputFile> files;
  if (all || options.newick) files.push_back({options.prefix + ".nwk", core::newick_text(tree, scale, labels, options.branch)});
  if (all || options.svg) {
    const Picture picture{options.orientation, picture_title(settings, count, scale, options.precision),
                          cut ? &*cut : nullptr,
                          options.size, options.font_size, options.truncate};
    files.push_back({options.prefix + ".svg", svg_text(tree, scale, labels, picture)});
  }
  std::optional<double> correlation;
  if (all || options.cophenetic) {
    const core::BasicCopheneticMatrix<Value> cophenetic(tree, scale.self());
    correlation = core::cophenetic_correlation(matrix, cophenetic);
    files.push_back({options.prefix + ".coph.txt", io::cophenetic_text(cophenetic)});
  }
  if (cut) files.push_back({options.prefix + ".groups.tsv", io::groups_text(*cut, labels)});
  if (options.merges_path) files.push_back({*options.merges_path, io::merges_text(tree.merges(), options.precision)});
  if (options.linkage_path) {
    files.push_back({*options.linkage_path, io::linkage_text(core::scipy_linkage(tree.merges(), count, scale))});
  }
  if (settings.kind == DataKind::similarity && (all || options.newick || options.svg || options.linkage_path)) {
    err << "upgma-tree: similarity data: " << convention_of(scale, options.precision) << "\n";
  }

  write_outputs(files, [&] {
    if (all || options.cophenetic) out << correlation_line(correlation);
    if (options.ties) {
      out << (ties ? io::ties_text(*ties, options.precision) : "ties not looked for: the matrix holds NaN or infinity\n");
    }
    out.flush();
    if (!out) throw DataError{"standard output: cannot be written"};
  });
}

void make_outputs(const Options& options, std::ostream& out, std::ostream& err) {
  if (options.pairs) {
    make_pairs_outputs(options, out, err);
    return;
  }
  io::InputText text = matrix_text(options);
  const io::FormatChoice choice = format_of(options, text);
  Settings settings = settle(options, choice.format, err);
  if (options.precision == core::Precision::single) {
    make_outputs_in<float>(options, read_matrix<float>(options, std::move(text), choice, std::move(settings)), out,
                           err);
  } else {
    make_outputs_in<double>(options, read_matrix<double>(options, std::move(text), choice, std::move(settings)), out,
                            err);
  }
}

}  // namespace

int run_tree(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // Nearest rounding, no trapping, as in upgma: the same merges to the bit.
  std::fesetenv(FE_DFL_ENV);
  try {
    const Options options = parse_options(arguments);
    if (options.help || options.version) {
      out << (options.help ? help_text() : version_text());
      out.flush();
      return out ? 0 : 1;
    }
    make_outputs(options, out, err);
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
