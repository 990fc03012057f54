#include "records/numeric_input.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "records/failure_codes.h"
#include "records/plain_real.h"

namespace records {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) { return c - '0'; }

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

bool may_stand_in_real(char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || is_exponent_letter(c);
}

// Exponent digits stop adding once the exponent has passed this value; any
// exponent this large already drives every mantissa to infinity or zero.
constexpr std::int64_t exponent_ceiling = 100000;

// Repeat counts stop growing here, just past the 32-bit range.
constexpr std::int64_t repeat_ceiling = std::int64_t{1} << 31;

// The significant digits gathered so far, as an unsigned 64-bit integer.
// A digit is refused when the upper half of the mantissa has grown past
// 429496729 (the long-standing guard) or when ten times the mantissa plus the
// digit would no longer fit 64 bits (the guard alone lets 19-digit
// prefixes from 1844674407370955162 on wrap around). Once one digit has
// been refused, every later digit is refused too.
class Mantissa {
 public:
  bool take(int digit) {
    const auto d = static_cast<std::uint64_t>(digit);
    // Up to this value both guards pass for any digit: one test per digit.
    constexpr std::uint64_t always_room = 1844674407370955160;
    if (value_ <= always_room && !full_) {
      value_ = value_ * 10 + d;
      return true;
    }
    constexpr std::uint64_t upper_half_limit = 429496729;
    if (full_ || (value_ >> 32) > upper_half_limit ||
        value_ > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      full_ = true;
      return false;
    }
    value_ = value_ * 10 + d;
    return true;
  }

  bool full() const { return full_; }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0;
  bool full_ = false;
};

// The mantissa as a double: its 53 leading bits, the lower ones dropped
// rather than rounded, so that the conversion below is exact.
double leading_bits_as_double(std::uint64_t m) {
  const int width = std::bit_width(m);
  if (width > 53) {
    const int dropped = width - 53;
    m &= ~((std::uint64_t{1} << dropped) - 1);
  }
  return static_cast<double>(m);
}

// Ten to the power n, by squaring: the factors for the set bits of n are
// multiplied in from the lowest bit up, each step rounded to double. Up to
// 10^22 every factor and every partial product is exact, so the table gives
// the same values.

double power_of_ten(std::uint64_t n) {
  if (n < std::size(exact_powers_of_ten)) return exact_powers_of_ten[n];
  double power = 1.0;
  double base = 10.0;
  while (n != 0) {
    if ((n & 1) != 0) power *= base;
    base *= base;
    n >>= 1;
  }
  return power;
}

float quiet_nan_all_bits(bool negative) {
  return std::bit_cast<float>(negative ? std::uint32_t{0xFFFFFFFF} : std::uint32_t{0x7FFFFFFF});
}

}  // namespace

// The value of mantissa m times ten to the power k, rounded to double, then
// signed, then rounded to single precision.
float scaled_value(std::uint64_t m, std::int64_t k, bool negative) {
  double value = 0.0;
  if (m != 0) {
    value = leading_bits_as_double(m);
    if (k > 0) {
      value *= power_of_ten(static_cast<std::uint64_t>(k));
    } else if (k < 0) {
      value /= power_of_ten(static_cast<std::uint64_t>(-k));
    }
  }
  if (negative) value = -value;
  return static_cast<float>(value);
}

std::int32_t convert_integer(std::string_view field) {
  // Blanks and tabs anywhere in the field are passed over.
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < field.size() && is_blank_or_tab(field[pos])) ++pos;
  };
  skip_blanks();
  bool negative = false;
  if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
    negative = field[pos] == '-';
    ++pos;
  }
  // The magnitude may reach 2^31 for a negative value; anything beyond is
  // refused, however many digits follow, once the whole field is known to
  // hold digits only.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  bool out_of_range = false;
  for (skip_blanks(); pos < field.size(); ++pos, skip_blanks()) {
    if (!is_digit(field[pos])) throw RecordError{illegal_character};
    if (!out_of_range) magnitude = magnitude * 10 + digit_value(field[pos]);
    if (magnitude > limit) out_of_range = true;
  }
  if (out_of_range) throw RecordError{integer_out_of_range};
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

float convert_real(std::string_view text) {
  float plain;
  if (!text.empty() && read_plain_real(text, plain) == text.size()) return plain;

  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  if (pos < text.size()) {
    const char c = text[pos];
    if (c == 'I' || c == 'i') {
      const float inf = std::numeric_limits<float>::infinity();
      return negative ? -inf : inf;
    }
    if (c == 'N' || c == 'n') return quiet_nan_all_bits(negative);
  }

  Mantissa mantissa;
  std::int64_t integer_digits_refused = 0;
  std::int64_t fraction_digits_taken = 0;

  while (pos < text.size() && is_digit(text[pos])) {
    if (!mantissa.take(digit_value(text[pos]))) ++integer_digits_refused;
    ++pos;
  }

  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // Zeros after the point wait until a non-zero digit follows them, so
    // trailing zeros never enter the mantissa.
    std::int64_t zeros_waiting = 0;
    while (pos < text.size() && is_digit(text[pos])) {
      const int digit = digit_value(text[pos]);
      ++pos;
      if (digit == 0) {
        ++zeros_waiting;
        continue;
      }
      for (; zeros_waiting > 0 && !mantissa.full(); --zeros_waiting) {
        if (mantissa.take(0)) ++fraction_digits_taken;
      }
      zeros_waiting = 0;
      if (mantissa.take(digit)) ++fraction_digits_taken;
    }
  }

  std::int64_t exponent = 0;
  if (pos < text.size() && is_exponent_letter(text[pos])) ++pos;
  bool exponent_negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    exponent_negative = text[pos] == '-';
    ++pos;
  }
  while (pos < text.size() && is_digit(text[pos])) {
    if (exponent <= exponent_ceiling) exponent = exponent * 10 + digit_value(text[pos]);
    ++pos;
  }
  if (exponent_negative) exponent = -exponent;
  // Whatever follows the number is ignored, but must still be made of the
  // characters of a number.
  for (; pos < text.size(); ++pos) {
    if (!may_stand_in_real(text[pos])) throw RecordError{illegal_character};
  }

  return scaled_value(mantissa.value(), exponent - fraction_digits_taken + integer_digits_refused, negative);
}

std::int64_t convert_repeat_count(std::string_view text) {
  std::int64_t count = 0;
  for (char c : text) {
    if (!is_digit(c)) throw RecordError{illegal_character};
    if (count < repeat_ceiling) count = count * 10 + digit_value(c);
  }
  return count < repeat_ceiling ? count : repeat_ceiling;
}

int tab_size_from(const char* value) {
  constexpr int default_tab_size = 8;
  if (value == nullptr) return default_tab_size;
  const std::size_t length = std::strlen(value);
  if (length < 1 || length > 19) return default_tab_size;

  std::size_t pos = 0;
  bool negative = false;
  if (value[pos] == '+' || value[pos] == '-') {
    negative = value[pos] == '-';
    ++pos;
  }
  std::int64_t magnitude = 0;
  for (; pos < length && is_digit(value[pos]); ++pos) {
    magnitude = magnitude * 10 + digit_value(value[pos]);
    if (magnitude > std::numeric_limits<std::int32_t>::max()) return default_tab_size;
  }
  if (negative && magnitude != 0) return default_tab_size;
  return static_cast<int>(magnitude);
}

}  // namespace records
