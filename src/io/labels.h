#pragma once
// A labels file holds one label per line, in thing order. Blanks around a
// label are dropped, and so are carriage returns, a byte order mark at the
// start of the file and empty lines at its end. When every line begins
// with its own line number followed by a blank (as in "  1 Athens"), that
// number is not part of the label.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/labels.h"

namespace io {

using core::Labels;

using core::label_fault;
using core::repeated_label;

// Why thing `thing`'s label is refused, in the words of every reader and
// front end ("the label of thing 3, 'c\x1B[2J', holds a control
// character", its bytes shown escaped and cut after 40); empty for a fit
// label.
std::string unfit_label(std::size_t thing, std::string_view label);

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
