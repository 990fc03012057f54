#include "records/real_scanner.h"

#include <bit>
#include <limits>

namespace records {
namespace {

// The mantissa as a double: its 53 leading bits, the lower ones dropped
// rather than rounded, so that the conversion is exact.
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
// 10^22 every factor and every partial product is exact, so the table
// gives the same values where it reaches.
double power_of_ten(std::uint64_t n) {
  if (n < powers_of_ten.size()) return static_cast<double>(powers_of_ten[n]);
  double power = 1.0;
  double base = 10.0;
  while (n != 0) {
    if ((n & 1) != 0) power *= base;
    base *= base;
    n >>= 1;
  }
  return power;
}

}  // namespace

float scaled_real_value(ParsedReal::Kind kind, bool negative, std::uint64_t mantissa, std::int64_t k) {
  if (kind == ParsedReal::Kind::infinity) {
    const float inf = std::numeric_limits<float>::infinity();
    return negative ? -inf : inf;
  }
  if (kind == ParsedReal::Kind::nan) {
    return std::bit_cast<float>(negative ? std::uint32_t{0xFFFFFFFF} : std::uint32_t{0x7FFFFFFF});
  }
  double value = 0.0;
  if (mantissa != 0) {
    value = leading_bits_as_double(mantissa);
    if (k > 0) {
      value *= power_of_ten(static_cast<std::uint64_t>(k));
    } else if (k < 0) {
      value /= power_of_ten(static_cast<std::uint64_t>(-k));
    }
  }
  if (negative) value = -value;
  return static_cast<float>(value);
}

}  // namespace records
