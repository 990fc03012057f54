#include "tree/labels.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tree/errors.h"

namespace tree {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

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

// Length of the UTF-8 sequence that starts at `at`, or 0 when it is none:
// no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) second_low = 0xA0;
  if (lead == 0xED) second_high = 0x9F;
  if (lead == 0xF0) second_low = 0x90;
  if (lead == 0xF4) second_high = 0x8F;
  if (length == 0 || at + length > text.size()) return 0;
  if (byte(1) < second_low || byte(1) > second_high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A label goes into XML and into a tab-separated table: no control
// characters, nothing that is not UTF-8.
std::string fault_of(std::string_view label) {
  if (label.empty()) return "is empty";
  for (std::size_t at = 0; at < label.size();) {
    const auto c = static_cast<unsigned char>(label[at]);
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    std::size_t length = utf8_length(label, at);
    if (length == 0) return "is not UTF-8 text";
    at += length;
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
