#pragma once
// A labels file holds one label per line, in thing order. Blanks around a
// label are dropped, and so are carriage returns, a byte order mark at the
// start of the file and empty lines at its end. When every line begins
// with its own line number followed by a blank (as in "  1 Athens"), that
// number is not part of the label.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/labels.h"

namespace io {

using core::Labels;

// What makes a label unfit for the XML of a picture and the rows of a
// tab-separated table, as "is empty" or "holds a control character"; empty
// for a fit label.
std::string label_fault(std::string_view label);

// The first two things, earlier one first, that share a label.
std::optional<std::pair<int, int>> repeated_label(const Labels& labels);

// Throws ReadError when the file cannot be read, holds another number of
// labels than `count`, a line longer than 64 KiB, more than 64 KiB of
// empty lines after the labels, an empty label, a control character, bytes
// that are not UTF-8, or a label twice. Reading stops at the first line that is too
// much, so any file, endless ones too, ends it promptly.
Labels read_labels(const std::string& path, int count);

// The same for a file that tells the number of things itself: one label a
// line, as many as it holds.
Labels read_labels(const std::string& path);

}  // namespace io
