#include "io/second_reading.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/labels.h"
#include "core/number_text.h"
#include "io/byte_order_mark.h"
#include "io/matrix_input.h"
#include "io/numbers.h"
#include "records/failure_codes.h"
#include "records/numeric_input.h"

namespace io {
namespace {

// The digits a double holds exactly whatever they are, and the largest
// power of ten it holds exactly.
constexpr std::size_t exact_digits = 15;
constexpr long exact_powers = 22;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank_byte(char c) { return c == ' ' || c == '\t'; }

constexpr double exact_tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A word from `p`, which is no blank, to the next blank or `end`, looked
// at once: where it ends; whether it is a decimal that both readings give
// the same value (see reads_alike); and for another decimal, when it can
// be had so, its value near enough to tell whether the two readings could
// part: its first 19 significant digits, scaled by a power of ten that
// double holds exactly, with one rounding (within 2 units in the last
// place of the exact value, as each reading is).
struct ScannedWord {
  const char* end;
  bool alike = false;
  std::optional<double> near_value;
};

ScannedWord scan_word(const char* p, const char* end) {
  constexpr std::size_t digits_taken = 19;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  std::size_t significant = 0;  // from the first digit that is not zero to the last one
  std::size_t zeros = 0;        // zeros after the point since the last digit that is not zero
  std::size_t fraction = 0;     // digits after the point, to the last that is not zero
  std::uint64_t mantissa = 0;   // the first significant digits
  std::size_t taken = 0;
  long scale = 0;               // the power of ten of the mantissa's last digit
  const char* const first = p;
  for (; p != end && is_digit(*p); ++p) {
    if (*p == '0' && significant == 0) continue;
    ++significant;
    if (taken < digits_taken) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
      ++taken;
    } else {
      ++scale;
    }
  }
  bool digits = p != first;
  if (p != end && *p == '.') {
    const char* const after_point = ++p;
    for (; p != end && is_digit(*p); ++p) {
      if (*p == '0') {
        ++zeros;
      } else {
        significant += (significant > 0 ? zeros : 0) + 1;
        zeros = 0;
        fraction = static_cast<std::size_t>(p - after_point) + 1;
      }
      if (taken == 0 && *p == '0') {
        --scale;
      } else if (taken < digits_taken) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++taken;
        --scale;
      }
    }
    digits = digits || p != after_point;
  }
  long exponent = 0;
  bool exponent_fits = true;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool below = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::size_t exponent_digits = 0;
    for (; p != end && is_digit(*p); ++p, ++exponent_digits) {
      if (exponent_digits < 5) exponent = exponent * 10 + (*p - '0');
    }
    exponent_fits = exponent_digits >= 1 && exponent_digits <= 4;
    if (below) exponent = -exponent;
  }
  ScannedWord scanned{p, false, std::nullopt};
  const bool number = (p == end || is_blank_byte(*p)) && digits && exponent_fits;
  while (scanned.end != end && !is_blank_byte(*scanned.end)) ++scanned.end;
  if (!number) return scanned;
  const long alike_scale = exponent - static_cast<long>(fraction);
  scanned.alike = significant <= exact_digits && alike_scale >= -exact_powers && alike_scale <= exact_powers;
  scale += exponent;
  if (!scanned.alike && scale >= -exact_powers && scale <= exact_powers) {
    const double whole = static_cast<double>(mantissa);
    const double value = scale < 0 ? whole / exact_tens[-scale] : whole * exact_tens[scale];
    scanned.near_value = negative ? -value : value;
  }
  return scanned;
}

// The commonest word at its cheapest: digits with a point at most, and a
// sign before them, 15 digits at most, which both readings give the same
// value (as scan_word would find). Not alike for any other word.
ScannedWord short_decimal(const char* p, const char* end) {
  if (*p == '+' || *p == '-') ++p;
  std::size_t digits = 0, points = 0;
  for (; p != end && !is_blank_byte(*p); ++p) {
    const bool digit = is_digit(*p);
    digits += digit;
    points += *p == '.';
    if ((!digit && *p != '.') || digits > exact_digits) return {p, false, std::nullopt};
  }
  return {p, points <= 1 && digits >= 1, std::nullopt};
}

// Whether every double within 64 units in the last place of `value` rounds
// to the same float: a normal float's range, and far from the middle of two
// floats, the doubles whose 29 bits below a float's are 1 and 28 zeros.
bool far_from_a_middle(double value) {
  constexpr std::uint64_t low_bits = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t middle = std::uint64_t{1} << 28;
  constexpr std::uint64_t margin = 64;
  const double size = std::fabs(value);
  if (!(size > 0x1p-125 && size < 0x1p127)) return false;
  const std::uint64_t low = std::bit_cast<std::uint64_t>(value) & low_bits;
  return (low > middle ? low - middle : middle - low) > margin;
}

bool same_value(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

bool same_value(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The words of a line, one at a time, each with what scan_word sees in
// it: apart by blanks and tabs (`separator` a blank), as tsv splits them;
// or between commas or tabs, the blanks around them dropped, as csv and
// tsv split them.
class Words {
 public:
  Words(std::string_view line, char separator)
      : at_(line.data()), end_(line.data() + line.size()), separator_(separator) {}
  bool next(std::string_view& word, ScannedWord& scanned) {
    return separator_ == ' ' ? next_apart_by_blanks(word, scanned) : next_field(word, scanned);
  }

 private:
  bool next_apart_by_blanks(std::string_view& word, ScannedWord& scanned) {
    while (at_ != end_ && is_blank_byte(*at_)) ++at_;
    if (at_ == end_) return false;
    scanned = short_decimal(at_, end_);
    if (!scanned.alike) scanned = scan_word(at_, end_);
    word = std::string_view(at_, static_cast<std::size_t>(scanned.end - at_));
    at_ = scanned.end;
    return true;
  }

  bool next_field(std::string_view& word, ScannedWord& scanned) {
    if (done_) return false;
    const char* const stop = std::find(at_, end_, separator_);
    const char* from = at_;
    const char* to = stop;
    while (from != to && is_padding(*from)) ++from;
    while (to != from && is_padding(to[-1])) --to;
    done_ = stop == end_;
    at_ = done_ ? end_ : stop + 1;
    word = std::string_view(from, static_cast<std::size_t>(to - from));
    scanned = {to, false, std::nullopt};
    if (from == to) return true;
    scanned = short_decimal(from, to);
    if (!scanned.alike) scanned = scan_word(from, to);
    if (scanned.end != to) scanned = {to, false, std::nullopt};
    return true;
  }

  bool is_padding(char c) const { return c == ' ' || (c == '\t' && separator_ != '\t'); }

  const char* at_;
  const char* end_;
  char separator_;
  bool done_ = false;
};

bool holds_words(std::string_view line) { return line.find_first_not_of(" \t") != std::string_view::npos; }

std::size_t word_count(std::string_view line, char separator) {
  Words words(line, separator);
  std::size_t count = 0;
  ScannedWord scanned{};
  for (std::string_view word; words.next(word, scanned);) ++count;
  return count;
}

// The text's lines one at a time, a carriage return before a line end no
// part of its line.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text.starts_with(byte_order_mark) ? text.substr(byte_order_mark.size()) : text) {}
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    line = rest_.substr(0, end);
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return true;
  }

 private:
  std::string_view rest_;
};

// The other reading of the lines so far against the matrix read: its
// layout, taken from the first line, and the first cell where the two
// part. Both read each row from its line; where a line holds one word more
// than there are rows, tsv takes the first for the row's name (csv has
// done so when it was read) and dat for the first value, passing over the
// last.
template <class Value>
class TableCheck {
 public:
  TableCheck(const core::BasicProximityMatrix<Value>& read, char separator, Format other)
      : read_(read), separator_(separator), other_(other), names_(1) {}

  // Takes the next line; false when the other format would refuse the
  // text or read it by another layout.
  bool take(std::string_view line) {
    if (!holds_words(line)) return true;
    const std::size_t n = read_.count();
    if (row_ == n) return false;  // another count, or a header over the rows
    ++row_;
    if (row_ == 1) {
      width_ = word_count(line, separator_);
      named_ = width_ == n + 1;
      if (!named_ && width_ != n) return false;
    }
    Words words(line, separator_);
    std::size_t column = 0;
    ScannedWord scanned{};
    for (std::string_view word; words.next(word, scanned);) {
      if (++column > width_ || !take_word(word, scanned, column)) return false;
    }
    return column == width_;
  }

  // The parting, once every line is taken; none when the other format
  // refuses the text.
  std::optional<OtherReading> parting() && {
    if (row_ != read_.count()) return std::nullopt;
    for (std::size_t t = 1; t < names_.size(); ++t) {
      if (!core::label_fault(names_[t]).empty()) return std::nullopt;
    }
    if (core::repeated_label(names_)) return std::nullopt;
    return std::move(parting_);
  }

 private:
  // The word in `column` of row `row_`. Where both readings take a cell
  // from the same word, a word that both read alike is not converted.
  bool take_word(std::string_view word, const ScannedWord& scanned, std::size_t column) {
    if (!named_ && scanned.alike) return true;
    if (word.empty() || word.size() > longest_field || word.starts_with('"')) return false;
    // tsv's cells stand one word on from dat's: the first is a name.
    const std::size_t shift = named_ && other_ == Format::tsv ? 1 : 0;
    if (column == shift) {
      if (row_ == 1 && !is_number(word)) return false;  // a header
      names_.emplace_back(word);
      return true;
    }
    const std::size_t c = column - shift;
    if (c > read_.count()) return true;  // dat passes over what follows a row's values
    const Value cell = read_.at(row_, c);
    if (!named_ && rounds_alike(scanned, cell)) return true;
    const std::optional<Value> other = other_value(word);
    if (!other) return false;
    if (!parting_ && !same_value(cell, *other)) {
      const std::size_t n = read_.count();
      parting_ = OtherReading{other_, row_, c, core::shortest_text(cell), core::shortest_text(*other), n, n};
    }
    return true;
  }

  // The word as the other format reads it: by the nearest double, or by
  // upgma's reader.
  std::optional<Value> other_value(std::string_view word) const {
    if (other_ == Format::tsv) return convert_value<Value>(word).value;
    try {
      if constexpr (std::is_same_v<Value, float>) {
        return records::convert_real(word);
      } else {
        return records::convert_real_to_double(word);
      }
    } catch (const records::RecordError&) {
      return std::nullopt;
    }
  }

  // A long decimal whose value lies far from the middle of two floats,
  // and which dat read as the float nearest to it: each reading rounds it
  // to that float, so that it needs no reading in full.
  static bool rounds_alike(const ScannedWord& scanned, Value cell) {
    if constexpr (std::is_same_v<Value, float>) {
      const std::optional<double>& value = scanned.near_value;
      return value && far_from_a_middle(*value) && static_cast<float>(*value) == cell;
    }
    return false;
  }

  const core::BasicProximityMatrix<Value>& read_;
  char separator_;
  Format other_;
  std::size_t row_ = 0;
  std::size_t width_ = 0;
  bool named_ = false;
  core::Labels names_;  // tsv's names of the rows
  std::optional<OtherReading> parting_;
};

}  // namespace

bool reads_alike(std::string_view text) {
  if (text.empty() || is_blank_byte(text.front())) return false;
  const ScannedWord scanned = scan_word(text.data(), text.data() + text.size());
  return scanned.alike && scanned.end == text.data() + text.size();
}

template <class Value>
std::optional<OtherReading> table_parting(std::string_view text, char separator, Format other,
                                          const core::BasicProximityMatrix<Value>& read) {
  TableCheck<Value> check(read, separator, other);
  Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    if (!check.take(line)) return std::nullopt;
  }
  return std::move(check).parting();
}

template std::optional<OtherReading> table_parting(std::string_view, char, Format, const core::ProximityMatrix&);
template std::optional<OtherReading> table_parting(std::string_view, char, Format,
                                                   const core::DoubleProximityMatrix&);

}  // namespace io
