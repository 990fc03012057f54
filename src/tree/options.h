#pragma once
// The command line of upgma-tree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/agglomeration.h"
#include "core/data_kind.h"
#include "core/newick.h"
#include "core/tie_rule.h"
#include "io/tables.h"
#include "core/precision.h"
#include "io/formats.h"

namespace tree {

enum class Orientation { left, top };

// The p-value written at each group's node in the Newick file of a
// bootstrap: --support.
enum class SupportLabel { au, bp, si, none };

inline constexpr const char* default_prefix = "tree";

// A picture's size in millimetres.
struct PageSize {
  double width = 0.0;
  double height = 0.0;
};

using io::ListHeight;  // a height of --lists

struct Options {
  bool help = false;
  bool version = false;
  std::string matrix_path = "MATRIX.DAT";
  std::optional<io::Format> format;  // none: told from the file
  std::optional<int> count;             // -n: the rows of a dat file; else the file's own count
  std::optional<core::DataKind> kind;   // --kind: overrides CLUM.DAT
  core::Limits limits = core::Limits::none;
  core::TieRule tie_rule = core::TieRule::last;  // --tie-rule
  std::optional<std::string> labels_path;
  std::string prefix = default_prefix;
  bool newick = false;
  bool svg = false;
  bool html = false;  // --html: the page to explore the tree in a browser
  bool cophenetic = false;
  std::optional<std::string> merges_path;
  std::optional<std::string> linkage_path;
  bool ties = false;
  std::optional<int> groups;   // -k
  std::optional<double> level;  // --height, in the units of the merge values
  core::Branch branch = core::Branch::half;
  Orientation orientation = Orientation::left;
  std::optional<PageSize> size;      // --size: the picture fitted to it
  std::optional<double> font_size;   // --font-size, in points
  std::optional<int> truncate;       // --truncate: the last K merges drawn
  std::optional<double> self;  // --self: the similarity of a thing to itself, stored as the cells are
  // --precision; none: the data's own, single for a dat file, else double
  // (core::run_precision).
  std::optional<core::Precision> precision;
  std::optional<std::string> title;  // --title: drawn above the dendrogram
  bool quiet = false;                // --quiet: no warnings or notes on standard error
  bool observations = false;      // --observations: the rows of the table are the things
  std::string metric = "euclidean";  // --metric: the distance between observations, SciPy's name
  std::optional<double> p;           // --p: the exponent of --metric minkowski; none: 2
  bool pairs = false;             // --format pairs
  std::optional<double> cutoff;   // --cutoff: the value of every pair a pairs file leaves out
  std::optional<std::vector<ListHeight>> lists;  // --lists
  bool certain = false;           // --certain: the outputs stop below the certain height
  unsigned threads = 0;       // --threads: the most that share the merges; 0: as many as pay
  std::optional<std::uint64_t> bootstrap;        // --bootstrap N: replicates a scale
  std::optional<std::vector<double>> scales;     // --scales R1,R2,...: the relative sample sizes
  std::optional<std::uint64_t> seed;             // --seed; none: drawn at random, and told
  SupportLabel support = SupportLabel::au;       // --support
  bool support_given = false;

  // No output named on the command line means the tree, the picture and
  // the cophenetic correlation (not the N x N cophenetic matrix).
  bool names_no_output() const {
    return !newick && !svg && !html && !cophenetic && !groups && !level && !merges_path && !linkage_path && !ties && !lists;
  }
};

// Throws UsageError for an unknown option, a missing or malformed value, or
// options that exclude each other.
Options parse_options(const std::vector<std::string>& arguments);

std::string help_text();
std::string version_text();

}  // namespace tree
