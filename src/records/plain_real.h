#pragma once
// Internal to the record layer: the common real value in one pass, shared
// by the conversion of a value text and by free-form input, which reads and
// converts a plain value where it stands in the record.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace records {

// Ten to the power n for n up to 22: exact in double.
inline constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline constexpr std::uint64_t integer_powers_of_ten[] = {1,
                                                          10,
                                                          100,
                                                          1000,
                                                          10000,
                                                          100000,
                                                          1000000,
                                                          10000000,
                                                          100000000,
                                                          1000000000,
                                                          10000000000,
                                                          100000000000,
                                                          1000000000000,
                                                          10000000000000,
                                                          100000000000000,
                                                          1000000000000000,
                                                          10000000000000000,
                                                          100000000000000000,
                                                          1000000000000000000};

// The value of mantissa m times ten to the power k, rounded to double, then
// signed, then rounded to single precision, as the layer's decimal
// conversion computes it.
float scaled_value(std::uint64_t m, std::int64_t k, bool negative);

// Reads an optional sign and digits with at most one point (18 characters
// at most after the sign) from the start of `text`, stopping at the first
// other character. Returns the number of characters read, the value being
// what the full conversion gives for exactly those characters; returns 0
// when the text does not begin so.
inline std::size_t read_plain_real(std::string_view text, float& value) {
  // At most 18 characters of digits and point: no digit can be refused.
  constexpr std::ptrdiff_t longest = 18;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* const digits = p;
  std::uint64_t m = 0;
  unsigned digit;
  while (p < end && (digit = static_cast<unsigned>(*p - '0')) < 10) {
    m = m * 10 + digit;
    ++p;
  }
  std::int64_t fraction_digits = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    int trailing_zeros = 0;
    while (p < end && (digit = static_cast<unsigned>(*p - '0')) < 10) {
      m = m * 10 + digit;
      trailing_zeros = digit == 0 ? trailing_zeros + 1 : 0;
      ++p;
    }
    if (p - digits > longest) return 0;
    // Zeros after the point count only when a non-zero digit follows them.
    m /= integer_powers_of_ten[trailing_zeros];
    fraction_digits = (p - fraction) - trailing_zeros;
  }
  if (p - digits > longest) return 0;
  // Below 2^53 the mantissa converts exactly, and 18 digits at most never
  // need more than the exact powers of ten.
  constexpr std::uint64_t exact_mantissa = std::uint64_t{1} << 53;
  if (m < exact_mantissa && m != 0) {
    double scaled = static_cast<double>(m) / exact_powers_of_ten[fraction_digits];
    value = static_cast<float>(negative ? -scaled : scaled);
  } else {
    value = scaled_value(m, -fraction_digits, negative);
  }
  return static_cast<std::size_t>(p - begin);
}


}  // namespace records
