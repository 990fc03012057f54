#pragma once
// The command line of upgma-tree.

#include <optional>
#include <string>
#include <vector>

#include "core/data_kind.h"
#include "core/newick.h"

namespace tree {

enum class Orientation { left, top };

struct Options {
  bool help = false;
  bool version = false;
  std::string matrix_path = "MATRIX.DAT";
  std::optional<int> count;               // -n: overrides the header of CLUM.DAT
  std::optional<core::DataKind> kind;  // --kind: likewise
  std::optional<std::string> labels_path;
  std::string prefix = "tree";
  bool newick = false;
  bool svg = false;
  bool cophenetic = false;
  std::optional<int> groups;   // -k
  std::optional<float> level;  // --height, in the units of the merge values
  core::Branch branch = core::Branch::half;
  Orientation orientation = Orientation::left;
  std::optional<float> self;  // --self: the similarity of a thing to itself

  // No output named on the command line means all of them.
  bool names_no_output() const { return !newick && !svg && !cophenetic && !groups && !level; }
};

// Throws UsageError for an unknown option, a missing or malformed value, or
// options that exclude each other.
Options parse_options(const std::vector<std::string>& arguments);

std::string help_text();
std::string version_text();

}  // namespace tree
