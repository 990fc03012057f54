#include "io/formats.h"

#include <sstream>
#include <vector>

#include "io/numbers.h"
#include "io/text_source.h"

namespace tree::input {
namespace {

constexpr std::pair<Format, std::string_view> format_names[] = {
    {Format::dat, "dat"}, {Format::csv, "csv"}, {Format::tsv, "tsv"},
    {Format::phylip, "phylip"}, {Format::condensed, "condensed"},
};

constexpr std::size_t longest_look = 64 * 1024;

// The line's words apart by blanks, less the last one when the line was
// cut, for it may be cut short.
std::vector<std::string> words_of(const std::string& line, bool cut) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  if (cut && !words.empty()) words.pop_back();
  return words;
}

bool is_count(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// The next line that holds anything but blanks, up to `longest_look`
// bytes of it; the rest of the line is passed over.
std::optional<std::string> next_line(TextSource& source, bool& cut) {
  for (;;) {
    if (source.at_end()) return std::nullopt;
    std::string line;
    while (source.peek() != '\n' && line.size() < longest_look) line += source.take();
    cut = source.peek() != '\n';
    while (source.peek() != '\n') source.take();
    source.take();
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
  }
}

}  // namespace

std::optional<Format> format_named(std::string_view name) {
  for (const auto& [format, format_name] : format_names) {
    if (name == format_name) return format;
  }
  return std::nullopt;
}

std::string_view name_of(Format format) {
  for (const auto& [each, format_name] : format_names) {
    if (each == format) return format_name;
  }
  return "dat";
}

FirstLines first_lines(const std::string& path) {
  TextSource source(path);
  FirstLines lines;
  lines.first = next_line(source, lines.first_cut).value_or("");
  bool second_cut = false;
  lines.second = next_line(source, second_cut);
  return lines;
}

Format recognise_format(const FirstLines& lines) {
  const std::string& first = lines.first;
  if (first.find(',') != std::string::npos) return Format::csv;
  if (first.find('\t') != std::string::npos) return Format::tsv;
  const std::vector<std::string> words = words_of(first, lines.first_cut);
  if (words.size() == 1 && is_count(words.front()) && lines.second) {
    const std::vector<std::string> below = words_of(*lines.second, false);
    if (!below.empty() && !is_number(below.front())) return Format::phylip;
  }
  for (const std::string& word : words) {
    if (!is_number(word)) return Format::tsv;
  }
  if ((words.size() == 1 && !lines.first_cut) || !lines.second) return Format::condensed;
  return Format::dat;
}

}  // namespace tree::input
