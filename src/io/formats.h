#pragma once
// The forms of matrix file that upgma-tree reads, and how a file's first
// lines tell them apart.

#include <optional>
#include <string>
#include <string_view>

#include "io/input_text.h"

namespace io {

enum class Format { dat, csv, tsv, phylip, condensed, csv2, lower, lower_diagonal };

std::optional<Format> format_named(std::string_view name);
std::string_view name_of(Format format);
// "dat, csv, ... or lower-diagonal", for a message.
std::string format_names();

// Whether the format's values are single precision already: dat, whose
// values upgma reads as floats. Every other format holds decimals that
// SciPy and R read as doubles.
constexpr bool holds_single_values(Format format) { return format == Format::dat; }

// The first two lines that hold anything but blanks, each up to its first
// 64 KiB.
struct FirstLines {
  std::string first;
  bool first_cut = false;  // the first line is longer
  std::optional<std::string> second;
};
FirstLines first_lines(InputText& input);

// Whether the first line holds one value and the second two: a triangle
// without names, which might hold the diagonal or not.
bool is_triangle(const FirstLines& lines);

// From the first lines: a semicolon outside quotes makes csv2, a comma csv (where
// both stand, the one whose second line is a row of numbers after its name),
// a tab tsv; a lone whole number
// over a line that begins with a name PHYLIP; any other word that is not a
// number (a name, a quote) tsv separated by blanks, unless every such word
// is upgma's notation (a slash, a repeat r*v), which makes dat; one value on the first
// line, or a single line, condensed; else dat.
Format recognise_format(const FirstLines& lines);

// The second format that the first lines fit beside `chosen`, the format
// recognised, where the two can read one text into other cells: a line of
// plain numbers apart by blanks is a row of dat and of tsv (which round
// long decimals apart, and differ on a first column of names); a lone
// whole number over a line of two values or more is the first value of a
// condensed matrix and the count of a PHYLIP matrix whose names are
// numbers.
std::optional<Format> second_format(const FirstLines& lines, Format chosen);

}  // namespace io
