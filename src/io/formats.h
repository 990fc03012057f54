#pragma once
// The forms of matrix file that upgma-tree reads, and how a file's first
// lines tell them apart.

#include <optional>
#include <string>
#include <string_view>

namespace tree::input {

enum class Format { dat, csv, tsv, phylip, condensed };

std::optional<Format> format_named(std::string_view name);
std::string_view name_of(Format format);

// The first two lines that hold anything but blanks, each up to its first
// 64 KiB.
struct FirstLines {
  std::string first;
  bool first_cut = false;  // the first line is longer
  std::optional<std::string> second;
};
// Throws files::ReadError when the file cannot be read.
FirstLines first_lines(const std::string& path);

// From the first lines: a comma makes csv, a tab tsv; a lone whole number
// over a line that begins with a name PHYLIP; any other word that is not a
// number (a name, a quote) tsv separated by blanks; one value on the first
// line, or a single line, condensed; else dat.
Format recognise_format(const FirstLines& lines);

}  // namespace tree::input
