#pragma once
// The dendrogram page: one HTML file that stands alone, its script and
// styles inline, the tree packed for the script to unpack. It asks for
// nothing over the network and opens from a file as well as from a server.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/labels.h"
#include "core/merge_step.h"
#include "core/merge_tree.h"
#include "core/precision.h"

namespace io {

struct TreePage {
  std::span<const core::MergeStep> merges;  // the N - 1 steps of a run of N things
  core::HeightScale scale;                  // heights as the page draws them
  core::Precision precision;                // of the merge values: packed as floats or doubles
  const core::Labels& labels;               // things 1 to N (entry 0 unused)
  std::string title;                        // any bytes: shown as text
  std::optional<double> certain_value;      // the certain height of a run on pairs, as a merge value
  // Asked every few thousand labels (if any); when it says stop, the
  // writing throws core::WritingStopped.
  std::function<bool()> keep_going = {};
};

// The page in UTF-8. The merges travel as three little-endian arrays in
// base64 (the keep labels and the drop labels as 32-bit integers, the
// values as floats or doubles), the labels as a JSON array, all in one JSON
// object in a script element that no label can end.
std::string tree_page_html(const TreePage& page);

}  // namespace io
