#pragma once
// A value of a matrix file as text: a decimal number with an optional sign
// and exponent, or an infinity or NaN as R, pandas and numpy write them.
//
// The text becomes the nearest double; in single precision that double
// then becomes the nearest float, the precision the core stores: what R and numpy hold after reading the
// same text, and what the Python and R modules make of it. Near the middle
// of two floats this may part from upgma's own reader of MATRIX.DAT, which
// the dat format keeps. In double precision the nearest double is the
// value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace io {

namespace number_detail {
inline constexpr double exact_tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace number_detail

// The nearest double to a plain decimal: a sign, digits, and a point with
// digits after it, as savetxt and to_csv write most values. Its digits
// make a whole number of at most 2^53 and the point moves it by at most 22
// places, both exact in double, so that one division rounds the quotient
// correctly (Clinger's fast path): the value convert_value gives, without
// its general reading. None for any other text, which convert_value reads.
inline std::optional<double> plain_decimal(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const auto is_digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  std::uint64_t digits = 0;
  const char* const first = p;
  for (; p != end && is_digit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  std::ptrdiff_t fraction = 0;
  if (p == first) return std::nullopt;
  if (p != end) {
    if (*p != '.') return std::nullopt;
    const char* const after_point = ++p;
    for (; p != end && is_digit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    fraction = p - after_point;
    if (fraction == 0 || p != end) return std::nullopt;
  }
  // 19 digits at most, so that the whole number did not wrap.
  if (end - first - (fraction > 0 ? 1 : 0) > 19 || digits > (std::uint64_t{1} << 53) || fraction > 22) {
    return std::nullopt;
  }
  const double value = static_cast<double>(digits) / number_detail::exact_tens[fraction];
  return negative ? -value : value;
}

template <class Value>  // float or double
struct Conversion {
  std::optional<Value> value;
  std::string problem;  // when there is no value: why, as "'NA' is a missing value"
};

// `decimal_mark`: '.', or ',' as R's write.csv2 writes numbers.
template <class Value>
Conversion<Value> convert_value(std::string_view text, char decimal_mark = '.');

// Whether the text is written as a number, whether or not it has a value
// (1e400 is written as one), or is R's NA: a field that names nothing.
bool is_number(std::string_view text, char decimal_mark = '.');

}  // namespace io
