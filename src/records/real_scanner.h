#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/real_scanner.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: the one reading of a real value's text, in
// a single pass over its characters. `scan_real` yields a ParsedReal (the
// sign, the significant digits as an integer, the written exponent, the
// digits that did not fit, where it stopped); `real_value` then scales it,
// by one exact multiplication or division where the mantissa and the power
// of ten are both exact in double, else by the general way. Free-form
// input scans a value where it stands in its record; convert_real
// (numeric_input.h) scans a whole value text.
//
// The text of a real value:
//
//   value     = [sign] (infinity | nan | number [rest])
//   sign      = "+" | "-"
//   infinity  = ("I" | "i") any*   an infinity of that sign; the rest of the text is ignored
//   nan       = ("N" | "n") any*   a quiet NaN with every mantissa bit set, the sign kept
//   number    = digit* ["." digit*] [exponent]
//   exponent  = ("E" | "e" | "D" | "d") [sign] digit*
//             | sign digit*        a signed exponent needs no letter: "1+2" is 100, "1.5-3" 0.0015
//   rest      = (digit | "+" | "-" | "." | "E" | "e" | "D" | "d")*
//
// The number ends at the first character that does not fit it. What follows
// it in the value text is ignored, but may hold only the characters of
// `rest`: "1.2.3" is 1.2, "1E2E3" 100, "1.5-3-4" 0.0015 and "1+2+" 100,
// while "1.2x", "5N" and "1inf" are refused. Missing parts count as zero:
// "", ".", "+" and "E5" are 0, "5." is 5, ".5" 0.5, "2E" and "2E+" 2. A
// minus sign gives a negative zero as well ("-", "-0", "-1E-400").
//
// The value: the significant digits form an unsigned 64-bit integer M,
// which takes a digit only while its upper 32 bits are at most 429496729
// and ten times M plus the digit still fits 64 bits; once it has refused a
// digit it refuses every later one. A digit refused before the point raises
// the scale by one; one refused after the point is ignored. Zeros after the
// point enter M only when a non-zero digit follows them. M keeps its 53
// leading bits as a double (the lower ones dropped, not rounded), which is
// multiplied by ten to the power k, or divided by ten to the power -k, with
// one rounding; k is the written exponent less the fraction digits taken
// plus the integer digits refused, and the power is formed by repeated
// squaring, each step rounded to double. The result, signed, is rounded to
// single precision.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "records/powers_of_ten.h"

namespace records {

// The digit's value, or 10 or more for a character that is not a digit.
inline unsigned digit_value(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }
inline bool is_digit(char c) { return digit_value(c) < 10; }

// The characters of a number, by their part in it.
namespace number_character {
inline constexpr std::uint8_t digit = 1, sign = 2, point = 4, exponent_letter = 8;

inline constexpr std::array<std::uint8_t, 256> classes = [] {
  std::array<std::uint8_t, 256> table{};
  for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = digit;
  table['+'] = table['-'] = sign;
  table['.'] = point;
  table['E'] = table['e'] = table['D'] = table['d'] = exponent_letter;
  return table;
}();

inline std::uint8_t class_of(char c) { return classes[static_cast<unsigned char>(c)]; }
}  // namespace number_character

// The characters that may follow the number in a real value text.
inline bool is_number_character(char c) { return number_character::class_of(c) != 0; }

// An optional sign at the front of [p, end): steps over it and tells
// whether it was a minus. The one reading of a sign, for every number the
// layer reads.
inline bool take_sign(const char*& p, const char* end) {
  if (p == end || number_character::class_of(*p) != number_character::sign) return false;
  return *p++ == '-';
}

struct ParsedReal {
  enum class Kind : std::uint8_t { number, infinity, nan };

  Kind kind = Kind::number;
  bool negative = false;
  std::uint64_t mantissa = 0;        // M, the significant digits taken
  std::int64_t exponent = 0;         // as written, 0 when there is none
  std::int64_t fraction_digits = 0;  // digits after the point taken into M
  std::int64_t digits_dropped = 0;   // digits before the point that M refused
  const char* end = nullptr;         // where the scan stopped: after the number, or after the letter of INF or NaN

  // k: the value is M times ten to the power k, with the sign.
  std::int64_t scale() const { return exponent - fraction_digits + digits_dropped; }
};

// The significant digits gathered so far.
class Mantissa {
 public:
  // Takes a digit; false when M refuses it.
  bool take(unsigned digit) {
    // Up to here every digit fits under both limits: one test a digit. A
    // refused digit leaves M above it, so the test also keeps the digits
    // after a refused one on the careful way.
    if (value_ <= always_room) [[likely]] {
      value_ = value_ * 10 + digit;
      return true;
    }
    // A digit is refused when the upper half of M has grown past 429496729
    // (the long-standing guard) or when ten times M plus the digit would no
    // longer fit 64 bits (the guard alone lets 19-digit prefixes from
    // 1844674407370955162 on wrap around).
    constexpr std::uint64_t upper_half_limit = 429496729;
    constexpr std::uint64_t largest = ~std::uint64_t{0};
    if (full_ || (value_ >> 32) > upper_half_limit || value_ > (largest - digit) / 10) {
      full_ = true;
      return false;
    }
    value_ = value_ * 10 + digit;
    return true;
  }
  std::uint64_t value() const { return value_; }

  // The largest M from which `digits` more digits are all taken by the
  // first test of take(): M stays at or below always_room before each.
  static constexpr std::uint64_t room_for(unsigned digits) {
    std::uint64_t power = 1;
    for (unsigned d = 1; d < digits; ++d) power *= 10;
    return (always_room + 1) / power - 1;
  }
  // Takes a run of digits whose value is `run`, as many take() calls
  // would when value() <= room_for(digits).
  void take_run(std::uint64_t run, std::uint64_t power_of_ten) { value_ = value_ * power_of_ten + run; }
  // Drops the last digit taken, a zero.
  void drop_zero() { value_ /= 10; }

 private:
  static constexpr std::uint64_t always_room = 1844674407370955160;
  std::uint64_t value_ = 0;
  bool full_ = false;  // a digit has been refused
};

// Exponent digits stop adding once the exponent has passed this value; any
// exponent this large already drives every mantissa to infinity or zero.
inline constexpr std::int64_t exponent_ceiling = 100000;

// Eight characters at once, the first in the lowest byte: the number of
// digits they begin with, and the value of those digits.
namespace digit_lanes {
inline constexpr bool usable = std::endian::native == std::endian::little;

inline unsigned leading_digits(std::uint64_t chars) {
  // A byte's top bit is set where it is not a digit.
  const std::uint64_t not_digit =
      ((chars + 0x4646464646464646u) | (chars - 0x3030303030303030u)) & 0x8080808080808080u;
  return not_digit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(not_digit)) / 8;
}

// The value of the first `count` (1 to 8) characters, all digits.
inline std::uint64_t value_of_digits(std::uint64_t chars, unsigned count) {
  chars <<= 8 * (8 - count);  // the digits to the top, zeros in front of them
  chars = (chars & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
  chars = (chars & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
  return (chars & 0x0000FFFF0000FFFFu) * 42949672960001 >> 32;
}

inline constexpr std::uint64_t powers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
}  // namespace digit_lanes

// The digits after the point of a long fraction (four digits or more),
// eight characters at a time where the text holds eight more. For a
// fraction whose digits M takes all on its first test, this gives the same
// M and count as taking them one by one with the zeros waiting, since a
// trailing zero taken and dropped again leaves M as it was. Returns false,
// and changes nothing, for a short fraction, which the careful way takes
// as fast, and where a digit might meet M's limits.
inline bool take_long_fraction(const char*& p, const char* end, Mantissa& mantissa, std::int64_t& fraction_digits) {
  constexpr unsigned shortest_long_fraction = 4;
  // A fraction of one digit, the commonest short one, is passed over at
  // once.
  if (!digit_lanes::usable || end - p < 8 || !is_digit(p[1])) return false;
  std::uint64_t chars;
  std::memcpy(&chars, p, sizeof chars);
  unsigned count = digit_lanes::leading_digits(chars);
  if (count < shortest_long_fraction) return false;
  Mantissa taken = mantissa;
  const char* q = p;
  for (;;) {
    if (taken.value() > Mantissa::room_for(8)) return false;
    taken.take_run(digit_lanes::value_of_digits(chars, count), digit_lanes::powers[count]);
    q += count;
    // No digit or one more (the ninth of "0." and nine digits) is cheaper
    // taken below than by another word.
    if (count < 8 || end - q < 8 || !is_digit(q[0]) || !is_digit(q[1])) break;
    std::memcpy(&chars, q, sizeof chars);
    count = digit_lanes::leading_digits(chars);
    if (count == 0) break;
  }
  for (unsigned digit; (digit = digit_value(*q)) < 10; ++q) {
    if (taken.value() > Mantissa::room_for(1)) return false;
    taken.take_run(digit, 10);
  }
  const char* last = q;
  for (; last[-1] == '0'; --last) taken.drop_zero();  // a non-zero digit stops it, at the latest the point
  fraction_digits = last - p;
  mantissa = taken;
  p = q;
  return true;
}

// Scans a real value from `p`, stopping at the first character that does
// not fit its grammar (see above). [p, end) is the text the value stands in;
// the character at `end` must be readable and must not be one of a number's
// characters (a record is always followed by a line feed or a carriage
// return), so that the digit loops need not test the end. Inlined in the
// free-form reader's loop, where its result stays in registers.
[[gnu::always_inline]] inline ParsedReal scan_real(const char* p, const char* end) {
  using namespace number_character;
  // As take_sign, without its test of the end: the character there is
  // readable and no sign.
  bool negative = false;
  if (class_of(*p) == sign) negative = *p++ == '-';
  Mantissa mantissa;
  std::int64_t dropped = 0;
  unsigned digit = digit_value(*p);
  if (digit < 10) [[likely]] {
    do {
      if (!mantissa.take(digit)) ++dropped;
    } while ((digit = digit_value(*++p)) < 10);
  } else if (p != end) {
    const char letter = static_cast<char>(*p | 0x20);  // either case
    if (letter == 'i' || letter == 'n') [[unlikely]] {
      ParsedReal special;
      special.kind = letter == 'i' ? ParsedReal::Kind::infinity : ParsedReal::Kind::nan;
      special.negative = negative;
      special.end = p + 1;
      return special;
    }
  }
  std::int64_t fraction_digits = 0;
  if (*p == '.' && !take_long_fraction(++p, end, mantissa, fraction_digits)) {
    // Zeros after the point wait until a non-zero digit follows them, so
    // trailing zeros never enter the mantissa.
    std::int64_t zeros_waiting = 0;
    for (; (digit = digit_value(*p)) < 10; ++p) {
      if (digit == 0) {
        ++zeros_waiting;
        continue;
      }
      if (zeros_waiting > 0) [[unlikely]] {
        for (; zeros_waiting > 0 && mantissa.take(0); --zeros_waiting) ++fraction_digits;
        zeros_waiting = 0;
      }
      if (mantissa.take(digit)) ++fraction_digits;
    }
  }
  std::int64_t exponent = 0;
  if ((class_of(*p) & (exponent_letter | sign)) != 0) [[unlikely]] {
    if (class_of(*p) == exponent_letter) ++p;
    const bool exponent_negative = take_sign(p, end);
    for (; (digit = digit_value(*p)) < 10; ++p) {
      if (exponent <= exponent_ceiling) exponent = exponent * 10 + digit;
    }
    if (exponent_negative) exponent = -exponent;
  }
  // Built only here, with the early return of INF and NaN apart, the
  // result stays in registers instead of being set up in memory first.
  ParsedReal real;
  real.negative = negative;
  real.mantissa = mantissa.value();
  real.exponent = exponent;
  real.fraction_digits = fraction_digits;
  real.digits_dropped = dropped;
  real.end = p;
  return real;
}

// Whether [p, end) holds only the characters that may follow a number in
// its value text (`rest` above).
inline bool only_number_characters(const char* p, const char* end) {
  for (; p != end; ++p) {
    if (!is_number_character(*p)) return false;
  }
  return true;
}

// The general scaling, for any kind, mantissa and scale k.
float scaled_real_value(ParsedReal::Kind kind, bool negative, std::uint64_t mantissa, std::int64_t k);

// The value of a scanned real, rounded to single precision.
inline float real_value(const ParsedReal& real) {
  // A mantissa below 2^53 and a power of ten below 2^63 are exact in
  // double, so one multiplication or division gives the value with its one
  // rounding, as the general way does.
  constexpr std::uint64_t exact_mantissa = std::uint64_t{1} << 53;
  constexpr std::int64_t largest_exact_scale = 18;
  const std::int64_t k = real.scale();
  if (real.kind != ParsedReal::Kind::number || real.mantissa >= exact_mantissa ||
      static_cast<std::uint64_t>(k + largest_exact_scale) > 2 * largest_exact_scale) {
    return scaled_real_value(real.kind, real.negative, real.mantissa, k);
  }
  const auto m = static_cast<double>(static_cast<std::int64_t>(real.mantissa));
  const auto power = [](std::int64_t n) {
    return static_cast<double>(static_cast<std::int64_t>(powers_of_ten[static_cast<std::size_t>(n)]));
  };
  const double value = k < 0 ? m / power(-k) : m * power(k);
  return static_cast<float>(real.negative ? -value : value);
}

}  // namespace records
