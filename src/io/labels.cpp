#include "io/labels.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "io/byte_order_mark.h"
#include "io/read_error.h"
#include "io/xml_text.h"

namespace io {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

constexpr std::size_t longest_line = 64 * 1024;
// Empty lines after the last label: enough for any editor, not endless.
constexpr std::size_t longest_tail = 64 * 1024;

// The words name the line themselves: "path: words".
ReadError labels_error(const std::string& path, std::string words) {
  return io::read_error_at(path, 0, 0, std::move(words));
}

std::string line_text(std::size_t number) { return "line " + std::to_string(number); }

// The lines of a labels file one at a time, each without its line feed and
// at most `longest_line` bytes long, and the byte order mark that an
// editor may put at the start of the file dropped.
class LineReader {
 public:
  LineReader(std::istream& in, const std::string& path) : in_(in), path_(path) {}

  // None at the end of the file.
  std::optional<std::string> next() {
    std::string line;
    for (int c = in_.get(); c != std::char_traits<char>::eof(); c = in_.get()) {
      if (c == '\n') return finished(std::move(line));
      if (line.size() == longest_line) {
        throw labels_error(path_, line_text(number_ + 1) + " is longer than " + std::to_string(longest_line) +
                        " bytes");
      }
      line += static_cast<char>(c);
    }
    if (in_.bad()) throw labels_error(path_, "cannot be read");
    if (line.empty()) return std::nullopt;
    return finished(std::move(line));
  }
  std::size_t number() const { return number_; }  // of the line last read

 private:
  std::string finished(std::string line) {
    if (++number_ == 1 && line.starts_with(byte_order_mark)) line.erase(0, byte_order_mark.size());
    return line;
  }

  std::istream& in_;
  const std::string& path_;
  std::size_t number_ = 0;
};

// The first `count` lines, trimmed, less the empty lines at their end. A
// file that goes on with another label, or with endless empty lines, is
// refused at the line where it does.
std::vector<std::string> label_lines(std::istream& in, const std::string& path, std::size_t count) {
  LineReader reader(in, path);
  std::vector<std::string> lines;
  while (lines.size() < count) {
    std::optional<std::string> line = reader.next();
    if (!line) break;
    lines.emplace_back(trimmed(*line));
  }
  std::size_t tail = 0;
  while (std::optional<std::string> line = reader.next()) {
    const std::string where = line_text(reader.number());
    if (!trimmed(*line).empty()) throw labels_error(path, where + " holds a label beyond the " + std::to_string(count) + " things");
    tail += line->size() + 1;
    if (tail > longest_tail) {
      throw labels_error(path, where + ": more than " + std::to_string(longest_tail) + " bytes of empty lines after the labels");
    }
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

bool numbered(const std::vector<std::string>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (after_number(lines[k], k + 1).empty()) return false;
  }
  return true;
}

}  // namespace

std::string unfit_label(std::size_t thing, std::string_view label) {
  const std::string fault = label_fault(label);
  if (fault.empty()) return {};
  const std::string of_thing = "the label of thing " + std::to_string(thing);
  if (label.empty()) return of_thing + " " + fault;
  constexpr std::size_t longest = 40;
  std::string text = shown(label.substr(0, longest));
  if (label.size() > longest) text.insert(text.size() - 1, "...");
  return of_thing + ", " + text + ", " + fault;
}

namespace {

std::vector<std::string> lines_of_labels_file(const std::string& path, std::size_t most) {
  if (std::filesystem::is_directory(path)) throw labels_error(path, "is a folder, not a labels file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw labels_error(path, "cannot be read");
  return label_lines(in, path, most);
}

Labels labels_of_lines(const std::string& path, const std::vector<std::string>& lines) {
  const int count = static_cast<int>(lines.size());
  const bool drop_numbers = numbered(lines);
  Labels labels(count + 1);
  for (int t = 1; t <= count; ++t) {
    std::string_view label = drop_numbers ? after_number(lines[t - 1], t) : lines[t - 1];
    if (std::string refusal = unfit_label(static_cast<std::size_t>(t), label); !refusal.empty()) {
      throw read_error_at(path, static_cast<std::size_t>(t), 0, std::move(refusal));
    }
    labels[t] = std::string(label);
  }
  if (const auto repeat = repeated_label(labels)) {
    throw labels_error(path, "the label on line " + std::to_string(repeat->second) + ", " + shown(labels[repeat->second]) +
                    ", is also on line " + std::to_string(repeat->first) + ": labels must tell the things apart");
  }
  return labels;
}

}  // namespace

Labels read_labels(const std::string& path, int count) {
  const std::vector<std::string> lines = lines_of_labels_file(path, static_cast<std::size_t>(count));
  if (static_cast<int>(lines.size()) != count) {
    throw labels_error(path, std::to_string(lines.size()) + " labels for " + std::to_string(count) + " things");
  }
  return labels_of_lines(path, lines);
}

Labels read_labels(const std::string& path) {
  return labels_of_lines(path, lines_of_labels_file(path, std::numeric_limits<int>::max()));
}

}  // namespace io
