#include "io/formats.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "io/numbers.h"
#include "io/text_source.h"

namespace io {
namespace {

constexpr std::pair<Format, std::string_view> known_formats[] = {
    {Format::dat, "dat"}, {Format::csv, "csv"}, {Format::tsv, "tsv"},
    {Format::phylip, "phylip"}, {Format::condensed, "condensed"}, {Format::csv2, "csv2"},
    {Format::lower, "lower"}, {Format::lower_diagonal, "lower-diagonal"},
};

constexpr std::size_t longest_look = 64 * 1024;

// The line's words apart by blanks, less the last one when the line was
// cut, for it may be cut short.
std::vector<std::string> words_of(const std::string& line, bool cut) {
  // With `cut` set, "0.12 0.3" gives only "0.12", since "0.3" may be the start of a longer word.
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  if (cut && !words.empty()) words.pop_back();
  return words;
}

// Whether every field of the line between `separator`s, blanks around it
// dropped, is a number; the last one is passed over when the line was cut.
bool all_fields_are_numbers(std::string_view line, char separator, bool cut) {
  for (std::size_t from = 0;;) {
    const std::size_t to = std::min(line.find(separator, from), line.size());
    std::string_view field = line.substr(from, to - from);
    if (to == line.size() && cut) return true;
    const std::size_t first = field.find_first_not_of(" \t");
    field = first == std::string_view::npos ? std::string_view() : field.substr(first, field.find_last_not_of(" \t") - first + 1);
    if (!is_number(field)) return false;
    if (to == line.size()) return true;
    from = to + 1;
  }
}

bool is_count(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// upgma's free-form notation beyond plain numbers: a slash that ends a
// row early, a repeat r*v or r* (r nulls).
bool is_dat_notation(const std::string& word) {
  // "/" alone and "0.5/" pass, while "abc/" does not. Without a slash, "3*0.5" and "3*" pass, but
  // "*5" fails for want of a count.
  if (word.ends_with('/')) return word.size() == 1 || is_number(word.substr(0, word.size() - 1));
  const std::size_t star = word.find('*');
  if (star == std::string::npos || star == 0) return false;
  const std::string rest = word.substr(star + 1);
  return is_count(word.substr(0, star)) && (rest.empty() || is_number(rest));
}

// The next line that holds anything but blanks, up to `longest_look`
// bytes of it; the rest of the line is passed over.
std::optional<std::string> next_line(TextSource& source, bool& cut) {
  for (;;) {
    if (source.at_end()) return std::nullopt;
    std::string line;
    while (source.peek() != '\n' && line.size() < longest_look) line += source.take();
    // A line of exactly `longest_look` bytes is not cut, because its line feed comes next.
    cut = source.peek() != '\n';
    while (source.peek() != '\n') source.take();
    source.take();
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
  }
}

}  // namespace

std::optional<Format> format_named(std::string_view name) {
  for (const auto& [format, format_name] : known_formats) {
    if (name == format_name) return format;
  }
  return std::nullopt;
}

std::string_view name_of(Format format) {
  for (const auto& [each, format_name] : known_formats) {
    if (each == format) return format_name;
  }
  // Reached only by a value that the table lacks, so a new Format needs its row there.
  return "dat";
}

std::string format_names() {
  std::string names;
  const std::size_t last = std::size(known_formats) - 1;
  for (std::size_t k = 0; k <= last; ++k) {
    if (k > 0) names += k == last ? " or " : ", ";
    names += known_formats[k].second;
  }
  return names;
}

FirstLines first_lines(InputText& input) {
  TextSource source(input);
  FirstLines lines;
  // Input with no such line leaves `first` empty, which recognise_format takes as condensed.
  lines.first = next_line(source, lines.first_cut).value_or("");
  bool second_cut = false;
  lines.second = next_line(source, second_cut);
  return lines;
}

bool is_triangle(const FirstLines& lines) {
  if (!lines.second || lines.first_cut) return false;
  const std::vector<std::string> first = words_of(lines.first, false);
  const std::vector<std::string> second = words_of(*lines.second, false);
  return first.size() == 1 && second.size() == 2 && is_number(first[0]) && is_number(second[0]) && is_number(second[1]);
}

namespace {

// The fields of a line between `separator`s that stand outside quotes
// (a quoted field holds its separators, "" for a quote as write.csv and
// pandas write it, \" as write.table does), blanks around each dropped.
std::vector<std::string_view> unquoted_fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  bool quoted = false;
  std::size_t from = 0;
  for (std::size_t at = 0; at <= line.size(); ++at) {
    const char c = at < line.size() ? line[at] : separator;
    if (quoted && c == '\\' && at + 1 < line.size()) {
      ++at;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      std::string_view field = line.substr(from, at - from);
      const std::size_t first = field.find_first_not_of(" \t");
      fields.push_back(first == std::string_view::npos ? std::string_view()
                                                       : field.substr(first, field.find_last_not_of(" \t") - first + 1));
      from = at + 1;
    }
  }
  return fields;
}

// Whether the first lines read as a table apart by `separator` whose
// second line is a row of numbers written with `decimal_mark`, after the
// name of its thing: the header splits into fields, and so does the row.
bool fits_table(const FirstLines& lines, char separator, char decimal_mark) {
  if (unquoted_fields(lines.first, separator).size() < 2) return false;
  if (!lines.second) return true;
  const std::vector<std::string_view> row = unquoted_fields(*lines.second, separator);
  return row.size() >= 2 && std::all_of(row.begin() + 1, row.end(), [decimal_mark](std::string_view field) {
           return is_number(field, decimal_mark);
         });
}

}  // namespace

Format recognise_format(const FirstLines& lines) {
  const std::string& first = lines.first;
  // A semicolon or a comma outside quotes makes csv2 or csv; where both
  // stand there (a name "Smith; J." unquoted in a csv header, "a,b" in a
  // csv2 one) the table whose rows hold numbers after their names.
  const bool semicolons = unquoted_fields(first, ';').size() > 1;
  const bool commas = unquoted_fields(first, ',').size() > 1;
  if (semicolons && commas && fits_table(lines, ',', '.') && !fits_table(lines, ';', ',')) return Format::csv;
  if (semicolons) return Format::csv2;
  if (commas) return Format::csv;
  if (first.find('\t') != std::string::npos) return Format::tsv;
  const std::vector<std::string> words = words_of(first, lines.first_cut);
  if (words.size() == 1 && is_count(words.front()) && lines.second) {
    const std::vector<std::string> below = words_of(*lines.second, false);
    if (!below.empty() && !is_number(below.front())) return Format::phylip;
  }
  bool dat_notation = false;
  for (const std::string& word : words) {
    if (is_dat_notation(word)) {
      dat_notation = true;
    } else if (!is_number(word)) {
      return Format::tsv;
    }
  }
  if (dat_notation) return Format::dat;
  if ((words.size() == 1 && !lines.first_cut) || !lines.second) return Format::condensed;
  return Format::dat;
}

std::optional<Format> second_format(const FirstLines& lines, Format chosen) {
  if (!lines.second) return std::nullopt;
  const auto numbers = [](const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(), [](const std::string& word) { return is_number(word); });
  };
  const std::vector<std::string> words = words_of(lines.first, lines.first_cut);
  if (chosen == Format::dat && numbers(words)) return Format::tsv;
  // upgma's free form takes commas and tabs between values too.
  if ((chosen == Format::csv || chosen == Format::tsv) && lines.first.find('"') == std::string::npos &&
      all_fields_are_numbers(lines.first, chosen == Format::csv ? ',' : '\t', lines.first_cut)) {
    return Format::dat;
  }
  // A PHYLIP row, its name and values, on the second line; a name alone
  // there (a lower triangle) is not looked for, since a condensed vector one
  // value a line reads as PHYLIP data sets on and on.
  if (chosen == Format::condensed && words.size() == 1 && is_count(words.front()) &&
      words_of(*lines.second, false).size() >= 2) {
    return Format::phylip;
  }
  return std::nullopt;
}

}  // namespace io
