/*
 * Reads one label per thing from a text file and refuses the file with a DataError when it does
 * not fit. The whole file is held as one string, cut into trimmed views, and its line count
 * compared with the number of things. Line numbers are then dropped if every line carries its own,
 * and each label is checked before it is copied out.
 */
#include "tree/labels.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tree/errors.h"
#include "tree/xml_text.h"

namespace tree {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A carriage return goes only from the end, so files with CRLF line ends give the same labels.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The views point into `content`, which must outlive them. Empty lines at the end are dropped, but
// one in the middle stays, so that later labels keep their line numbers.
std::vector<std::string_view> lines_of(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    lines.push_back(trimmed(content.substr(0, end)));
    content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The label after a leading line number and its blanks, or an empty view
// when the line does not begin so.
std::string_view after_number(std::string_view line, std::size_t number) {
  std::string digits = std::to_string(number);
  if (!line.starts_with(digits) || line.size() <= digits.size() || !is_blank(line[digits.size()])) return {};
  return trimmed(line.substr(digits.size()));
}

bool numbered(const std::vector<std::string_view>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (after_number(lines[k], k + 1).empty()) return false;
  }
  return true;
}

// A label goes into XML and into a tab-separated table: no control
// characters, nothing that is not UTF-8.
std::string fault_of(std::string_view label) {
  if (label.empty()) return "is empty";
  for (std::size_t at = 0; at < label.size();) {
    const auto c = static_cast<unsigned char>(label[at]);
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    const Utf8Character character = first_utf8_character(label.substr(at));
    if (!character.valid) return "is not UTF-8 text";
    // Steps over the whole character, so the next round starts on a first byte.
    at += character.length;
  }
  return {};
}

}  // namespace

Labels read_labels(const std::string& path, int count) {
  if (std::filesystem::is_directory(path)) throw DataError{path + ": is a folder, not a labels file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError{path + ": cannot be read"};
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  const std::vector<std::string_view> lines = lines_of(text);
  if (static_cast<int>(lines.size()) != count) {
    throw DataError{path + ": " + std::to_string(lines.size()) + " labels for " + std::to_string(count) +
                    " things"};
  }
  const bool drop_numbers = numbered(lines);
  Labels labels(count + 1);
  for (int t = 1; t <= count; ++t) {
    std::string_view label = drop_numbers ? after_number(lines[t - 1], t) : lines[t - 1];
    std::string fault = fault_of(label);
    if (!fault.empty()) throw DataError{path + ": the label on line " + std::to_string(t) + " " + fault};
    labels[t] = std::string(label);
  }
  return labels;
}

}  // namespace tree
