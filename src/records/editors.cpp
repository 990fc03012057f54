#include "records/editors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "records/powers_of_ten.h"

namespace records {

namespace {

void fill_asterisks(int width, char* out) { std::memset(out, '*', static_cast<std::size_t>(width)); }

constexpr std::array<std::uint64_t, 28> make_powers_of_five() {
  std::array<std::uint64_t, 28> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
  return p;
}
constexpr auto kPow5 = make_powers_of_five();  // 5^27 is the largest below 2^64

// Number of decimal digits of v > 0.
int digit_count(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= powers_of_ten[static_cast<std::size_t>(n)]) ++n;
  return n;
}

// An unsigned integer in base 10^9 limbs, least significant first. The
// exact value of any float scaled to an integer (m * 2^e or m * 5^e with
// m < 2^24, e <= 149) has at most 112 digits: 13 limbs.
class BigDecimal {
 public:
  static constexpr std::uint32_t kBase = 1'000'000'000;

  explicit BigDecimal(std::uint32_t small) {
    limbs_[0] = small % kBase;
    limbs_[1] = small / kBase;
    size_ = limbs_[1] != 0 ? 2 : 1;
  }

  // factor < 2^32 keeps limb * factor + carry below 2^64.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      std::uint64_t t = static_cast<std::uint64_t>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    while (carry != 0) {
      limbs_[size_++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }

  void multiply_by_power_of_two(int exponent) {
    for (; exponent >= 30; exponent -= 30) multiply(1u << 30);
    if (exponent > 0) multiply(1u << exponent);
  }

  void multiply_by_power_of_five(int exponent) {
    for (; exponent >= 13; exponent -= 13) multiply(static_cast<std::uint32_t>(kPow5[13]));
    if (exponent > 0) multiply(static_cast<std::uint32_t>(kPow5[static_cast<std::size_t>(exponent)]));
  }

  int digits() const { return 9 * (size_ - 1) + digit_count(limbs_[size_ - 1]); }

  // The leading 8 digits, cut, as a number of 8 digits (zeros appended
  // when the value has fewer).
  std::uint32_t leading_eight() const {
    std::uint64_t head = limbs_[size_ - 1];
    int head_digits = digit_count(head);
    if (size_ >= 2) {
      head = head * kBase + limbs_[size_ - 2];
      head_digits += 9;
    }
    if (head_digits >= 8) return static_cast<std::uint32_t>(head / powers_of_ten[static_cast<std::size_t>(head_digits - 8)]);
    return static_cast<std::uint32_t>(head * powers_of_ten[static_cast<std::size_t>(8 - head_digits)]);
  }

 private:
  std::array<std::uint32_t, 16> limbs_{};
  int size_ = 1;
};

// The significant-digit string of a field: S as 8 digits and k, the
// number of digits before the decimal point.
struct SignificantDigits {
  std::array<std::uint8_t, 8> digit{};
  int k = 0;

  // Digit at 1-based place p; places outside 1..8 are 0.
  int at(int place) const { return place >= 1 && place <= 8 ? digit[static_cast<std::size_t>(place - 1)] : 0; }
};

// S and k of |x| for a finite x; x = 0 gives zeros and k = 0.
SignificantDigits significant_digits(float x) {
  SignificantDigits s;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  int exponent;  // |x| = mantissa * 2^exponent exactly
  if (biased == 0) {
    if (mantissa == 0) return s;
    exponent = -149;
  } else {
    mantissa |= 0x800000u;
    exponent = static_cast<int>(biased) - 150;
  }
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;

  // |x| = N * 10^scale with N a whole number.
  std::uint32_t cut;
  int digits;
  int scale;
  std::uint64_t n = 0;
  bool fits = false;
  if (exponent >= 0) {
    scale = 0;
    if (std::bit_width(mantissa) + exponent <= 64) {
      n = static_cast<std::uint64_t>(mantissa) << exponent;
      fits = true;
    }
  } else {
    scale = exponent;  // m * 2^-j = m * 5^j / 10^j
    const int j = -exponent;
    if (j < static_cast<int>(kPow5.size()) &&
        mantissa <= std::numeric_limits<std::uint64_t>::max() / kPow5[static_cast<std::size_t>(j)]) {
      n = mantissa * kPow5[static_cast<std::size_t>(j)];
      fits = true;
    }
  }
  if (fits) {
    digits = digit_count(n);
    cut = digits >= 8 ? static_cast<std::uint32_t>(n / powers_of_ten[static_cast<std::size_t>(digits - 8)])
                      : static_cast<std::uint32_t>(n * powers_of_ten[static_cast<std::size_t>(8 - digits)]);
  } else {
    BigDecimal big(mantissa);
    if (exponent >= 0)
      big.multiply_by_power_of_two(exponent);
    else
      big.multiply_by_power_of_five(-exponent);
    digits = big.digits();
    cut = big.leading_eight();
  }
  for (int i = 7; i >= 0; --i) {
    s.digit[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(cut % 10);
    cut /= 10;
  }
  s.k = digits + scale;
  return s;
}

// Rounds S at place min(n, 8), n = k + d + 1 being the place just after
// the last decimal shown.
void round_for_field(SignificantDigits& s, int decimals) {
  const long n = static_cast<long>(s.k) + decimals + 1;
  if (n <= 0) return;
  const int place = static_cast<int>(std::min(n, 8L));
  auto& digit = s.digit;
  if (digit[static_cast<std::size_t>(place - 1)] < 5) return;
  digit[static_cast<std::size_t>(place - 1)] = 0;
  int i = place - 2;
  while (i >= 0 && digit[static_cast<std::size_t>(i)] == 9) digit[static_cast<std::size_t>(i--)] = 0;
  if (i >= 0) {
    ++digit[static_cast<std::size_t>(i)];
  } else {
    digit.fill(0);
    digit[0] = 1;
    ++s.k;
  }
}

// Puts text right-justified in the field, or asterisks when it is too long.
void put_justified(const char* text, int length, int width, char* out) {
  if (length > width) {
    fill_asterisks(width, out);
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(out + (width - length), text, static_cast<std::size_t>(length));
}

}  // namespace

void edit_integer(std::int32_t value, int width, char* out) {
  if (width <= 0) return;
  char text[12];
  char* end = text + sizeof text;
  char* p = end;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  put_justified(p, static_cast<int>(end - p), width, out);
}

void edit_fixed(float value, int width, int decimals, char* out) {
  if (width <= 0) return;
  decimals = std::max(decimals, 0);
  const bool negative = std::signbit(value);

  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  if ((bits & 0x7F800000u) == 0x7F800000u) {
    const char* word = (bits & 0x7FFFFFu) != 0 ? "-NaN" : "-INF";
    put_justified(negative ? word : word + 1, negative ? 4 : 3, width, out);
    return;
  }

  SignificantDigits s = significant_digits(value);
  round_for_field(s, decimals);

  // Shown digits of S are places 1 .. k + d (only 1..8 can be non-zero).
  const long last_shown = std::min(static_cast<long>(s.k) + decimals, 8L);
  bool any_non_zero = false;
  for (long place = 1; place <= last_shown; ++place) any_non_zero |= s.at(static_cast<int>(place)) != 0;
  const bool minus = negative && any_non_zero;

  long integer_width = std::max(s.k, 1);
  long length = (minus ? 1 : 0) + integer_width + 1 + decimals;
  // A value below 1 gives up its leading 0 when only that 0 does not fit.
  if (length == static_cast<long>(width) + 1 && s.k <= 0) {
    integer_width = 0;
    --length;
  }
  if (length > width) {
    fill_asterisks(width, out);
    return;
  }

  char* p = out;
  const long blanks = width - length;
  std::memset(p, ' ', static_cast<std::size_t>(blanks));
  p += blanks;
  if (minus) *p++ = '-';
  if (s.k <= 0) {
    if (integer_width > 0) *p++ = '0';
  } else {
    for (int place = 1; place <= s.k; ++place) *p++ = static_cast<char>('0' + s.at(place));
  }
  *p++ = '.';
  for (int j = 1; j <= decimals; ++j) {
    *p++ = static_cast<char>('0' + s.at(s.k + j));
  }
}

void edit_text(Word word, int width, char* out) {
  if (width <= 0) return;
  if (width < 4) {
    std::memcpy(out, word.chars.data(), static_cast<std::size_t>(width));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - 4));
  std::memcpy(out + (width - 4), word.chars.data(), 4);
}

std::string edit_integer(std::int32_t value, int width) {
  std::string field(static_cast<std::size_t>(std::max(width, 0)), ' ');
  edit_integer(value, width, field.data());
  return field;
}

std::string edit_fixed(float value, int width, int decimals) {
  std::string field(static_cast<std::size_t>(std::max(width, 0)), ' ');
  edit_fixed(value, width, decimals, field.data());
  return field;
}

std::string edit_text(Word word, int width) {
  std::string field(static_cast<std::size_t>(std::max(width, 0)), ' ');
  edit_text(word, width, field.data());
  return field;
}

}  // namespace records
