#include "records/numeric_input.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "records/failure_codes.h"
#include "records/real_scanner.h"

namespace records {

namespace {

int digit_of(char c) { return static_cast<int>(digit_value(c)); }

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Repeat counts stop growing here, just past the 32-bit range.
constexpr std::int64_t repeat_ceiling = std::int64_t{1} << 31;

}  // namespace

std::int32_t convert_integer(std::string_view field) {
  // Blanks and tabs anywhere in the field are passed over.
  const char* p = field.data();
  const char* const end = p + field.size();
  auto skip_blanks = [&] {
    while (p < end && is_blank_or_tab(*p)) ++p;
  };
  skip_blanks();
  const bool negative = take_sign(p, end);
  // The magnitude may reach 2^31 for a negative value; anything beyond is
  // refused, however many digits follow, once the whole field is known to
  // hold digits only.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  bool out_of_range = false;
  for (skip_blanks(); p < end; ++p, skip_blanks()) {
    if (!is_digit(*p)) throw RecordError{illegal_character};
    if (!out_of_range) magnitude = magnitude * 10 + digit_of(*p);
    if (magnitude > limit) out_of_range = true;
  }
  if (out_of_range) throw RecordError{integer_out_of_range};
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

namespace {

// The whole value text scanned in `copy`, which it fills: the scanner reads
// on to a character that cannot continue a number, so the copy ends with a
// line feed. Characters after the number other than a number's refuse it.
ParsedReal scan_whole_real(std::string_view text, std::string& copy) {
  copy.assign(text);
  copy.push_back('\n');
  const char* const end = copy.data() + text.size();
  const ParsedReal real = scan_real(copy.data(), end);
  if (real.kind == ParsedReal::Kind::number && !only_number_characters(real.end, end)) {
    throw RecordError{illegal_character};
  }
  return real;
}

}  // namespace

float convert_real(std::string_view text) {
  std::string copy;
  return real_value(scan_whole_real(text, copy));
}

namespace {

// The number that `scan_real` took from [p, number_end), rewritten as
// from_chars reads it: digits, a point, digits and a signed exponent with
// its letter (a letterless "1+2", a D or no digits at all are the
// grammar's own). An exponent beyond the ceiling of the scanner saturates
// there too: its value is an infinity or a zero either way.
struct PlainNumber {
  std::string text;              // without the sign
  std::int64_t decimal_exponent;  // where the first non-zero digit stands: 0 for 1 to 9.99..
  bool zero;                     // no non-zero digit
};

PlainNumber plain_number(const char* p, const char* number_end) {
  PlainNumber plain{{}, 0, true};
  std::int64_t integer_digits = 0, leading_zeros = 0;
  bool in_fraction = false, before_first = true;
  for (; p != number_end && (is_digit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      in_fraction = true;
      plain.text.push_back('.');
      continue;
    }
    plain.text.push_back(*p);
    if (*p != '0') plain.zero = false;
    if (!in_fraction) ++integer_digits;
    if (before_first && *p == '0') {
      if (in_fraction) ++leading_zeros;
      if (!in_fraction) --integer_digits;  // leading zeros of the integer part count for nothing
      continue;
    }
    before_first = false;
  }
  if (plain.text.empty() || plain.text == ".") plain.text = "0";
  std::int64_t exponent = 0;
  if (p != number_end) {
    if (!is_digit(*p) && *p != '+' && *p != '-') ++p;  // the letter
    const bool negative = take_sign(p, number_end);
    for (; p != number_end && is_digit(*p); ++p) {
      if (exponent <= exponent_ceiling) exponent = exponent * 10 + digit_of(*p);
    }
    if (negative) exponent = -exponent;
  }
  plain.text += "e" + std::to_string(exponent);
  plain.decimal_exponent = (integer_digits > 0 ? integer_digits - 1 : -(leading_zeros + 1)) + exponent;
  return plain;
}

}  // namespace

double convert_real_to_double(std::string_view text) {
  std::string copy;
  const ParsedReal real = scan_whole_real(text, copy);
  const char* const end = copy.data() + text.size();
  const double sign = real.negative ? -1.0 : 1.0;
  if (real.kind == ParsedReal::Kind::infinity) return sign * std::numeric_limits<double>::infinity();
  if (real.kind == ParsedReal::Kind::nan) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  const char* start = copy.data();
  if (start != end && (*start == '+' || *start == '-')) ++start;
  const PlainNumber plain = plain_number(start, real.end);
  if (plain.zero) return sign * 0.0;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(plain.text.data(), plain.text.data() + plain.text.size(), value);
  if (error == std::errc::result_out_of_range) {
    value = plain.decimal_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return sign * value;
}

std::int64_t convert_repeat_count(std::string_view text) {
  std::int64_t count = 0;
  for (char c : text) {
    if (!is_digit(c)) throw RecordError{illegal_character};
    if (count < repeat_ceiling) count = count * 10 + digit_of(c);
  }
  return count < repeat_ceiling ? count : repeat_ceiling;
}

int tab_size_from(const char* value) {
  constexpr int default_tab_size = 8;
  if (value == nullptr) return default_tab_size;
  const std::size_t length = std::strlen(value);
  if (length < 1 || length > 19) return default_tab_size;

  const char* p = value;
  const char* const end = value + length;
  const bool negative = take_sign(p, end);
  std::int64_t magnitude = 0;
  for (; p < end && is_digit(*p); ++p) {
    magnitude = magnitude * 10 + digit_of(*p);
    if (magnitude > std::numeric_limits<std::int32_t>::max()) return default_tab_size;
  }
  if (negative && magnitude != 0) return default_tab_size;
  return static_cast<int>(magnitude);
}

}  // namespace records
