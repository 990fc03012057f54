#pragma once
// The dendrogram to scale as an SVG picture: the leaves in the leaf order
// of the run, each merge a U-shaped link at its height, a height axis with
// ticks at 1, 2 or 5 times a power of ten, and, with a cut, the groups
// coloured and numbered.

#include <optional>
#include <span>
#include <string>

#include "core/cuts.h"
#include "core/merge_tree.h"
#include "core/merge_step.h"
#include "io/labels.h"
#include "tree/options.h"

namespace tree {

using core::Labels;

struct Picture {
  Orientation orientation = Orientation::left;
  std::string title;       // the picture's title element
  std::string heading;     // drawn above the dendrogram; empty: none
  const core::Cut* cut = nullptr;  // none: no groups drawn
  std::optional<PageSize> size;    // none: 10/7 of the label size per leaf, a height axis of 120 or 90 mm
  std::optional<double> font_size;  // of the labels, in points; none: 10, or less to fit `size`
  std::optional<int> truncate;      // the last merges drawn; none: all
  // The groups the tie rule `group` joined from several parts, each drawn
  // with its band: from its height to that of the farthest proximity
  // between two of its parts.
  std::span<const core::JoinedGroup> joined;
};

// The picture the options ask for: --title heads it and names it, else
// `default_title` names it alone.
Picture picture_of(const Options& options, std::string default_title, const core::Cut* cut);

// Throws DataError when `size` leaves no room for the tree.
std::string svg_text(const core::MergeTree& tree, const core::HeightScale& scale, const Labels& labels, const Picture& picture);

// The width of a text in the sans-serif face at `size`, estimated for the
// wider of the common faces, in the units of `size`.
double text_width(std::string_view text, double size);

// Ticks at every multiple of a step of 1, 2 or 5 times a power of ten, from
// the last one at or below the lowest value to the first one at or above
// the highest.
struct Axis {
  long long first_tick = 0;  // the ticks are the multiples first_tick to last_tick of the step
  long long last_tick = 0;
  double step = 1.0;
  int decimals = 0;  // enough to tell the ticks apart
  double value(long long tick) const { return static_cast<double>(tick) * step; }
};
// `lowest` must lie below `highest`.
Axis axis_for(double lowest, double highest);

}  // namespace tree
