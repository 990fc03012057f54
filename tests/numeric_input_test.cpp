// Conversions of numeric input text: I fields and free-form integers, free-
// form reals, repeat counts and the tab size taken from TABSIZE.

// A white-box test of the scanner, which is internal to the record layer.
#define UPGMA_RECORDS_INTERNAL
#include "records/numeric_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "records/failure_codes.h"
#include "records/real_scanner.h"

namespace {

using records::convert_integer;
using records::convert_real;
using records::convert_repeat_count;
using records::RecordError;
using records::tab_size_from;

std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

// The failure code thrown by `call`, or nullopt when it returns normally.
template <typename Call>
std::optional<int> failure_of(Call call) {
  try {
    call();
  } catch (const RecordError& e) {
    return e.code;
  }
  return std::nullopt;
}

float strtof_of(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// ---------------------------------------------------------------------------
// Exact reference for reals, worked out with integer arithmetic only.
//
// The layer keeps the longest run of leading significant digits whose value
// still fits an unsigned 64-bit integer (trailing zeros after the point never
// count), keeps the 53 leading bits of that integer, scales it by the decimal
// exponent with one rounding to double, then rounds to float. For scales up
// to 10^19 upwards and 10^21 downwards the power of ten is exact in double,
// so the double result is the correctly rounded quotient or product, which
// is computed here exactly in 128-bit integers.

__extension__ typedef unsigned __int128 Wide;

int width_of(Wide v) {
  int width = 0;
  for (; v != 0; v >>= 1) ++width;
  return width;
}

// q * 2^scale rounded to the nearest double, ties to even. `above` says
// that the true value lies strictly between q and q + 1 (times 2^scale).
double round_to_double(Wide q, bool above, int scale) {
  const int width = width_of(q);
  if (width <= 53 && !above) {
    return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(q)), scale);
  }
  const int shift = width - 53;  // callers keep at least 54 bits when inexact
  Wide kept = q >> shift;
  const Wide rest = q - (kept << shift);
  const Wide half = Wide{1} << (shift - 1);
  if (rest > half || (rest == half && (above || (kept & 1) != 0))) ++kept;
  return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(kept)), scale + shift);
}

Wide wide_power_of_ten(int n) {
  Wide p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The value of "int_digits.frac_digits E exponent" as the layer reads it;
// nullopt when the decimal scale lies outside the range worked out here.
std::optional<float> reference_real(std::string int_digits, std::string frac_digits, int exponent) {
  while (!frac_digits.empty() && frac_digits.back() == '0') frac_digits.pop_back();
  const std::string all = int_digits + frac_digits;

  std::size_t leading_zeros = 0;
  while (leading_zeros < all.size() && all[leading_zeros] == '0') ++leading_zeros;
  std::size_t significant = std::min<std::size_t>(all.size() - leading_zeros, 20);
  if (significant == 20 && all.compare(leading_zeros, 20, "18446744073709551615") > 0) {
    significant = 19;
  }
  const std::size_t kept = leading_zeros + significant;

  std::uint64_t m = 0;
  for (std::size_t i = leading_zeros; i < kept; ++i) {
    m = m * 10 + static_cast<std::uint64_t>(all[i] - '0');
  }
  if (m == 0) return 0.0f;

  const std::size_t kept_integer = std::min(kept, int_digits.size());
  const long scale = exponent - static_cast<long>(kept - kept_integer) +
                     static_cast<long>(int_digits.size() - kept_integer);

  const int width = width_of(m);
  if (width > 53) {
    const std::uint64_t unit = std::uint64_t{1} << (width - 53);
    m -= m % unit;
  }

  if (scale >= 0) {
    if (scale > 19) return std::nullopt;
    return static_cast<float>(
        round_to_double(Wide{m} * wide_power_of_ten(static_cast<int>(scale)), false, 0));
  }
  if (scale < -21) return std::nullopt;
  const Wide divisor = wide_power_of_ten(static_cast<int>(-scale));
  const int shift = 127 - width;
  const Wide numerator = Wide{m} << shift;
  return static_cast<float>(
      round_to_double(numerator / divisor, numerator % divisor != 0, -shift));
}

struct RealParts {
  std::string integer_digits;
  std::string fraction_digits;
  int exponent;

  std::string text() const {
    return integer_digits + "." + fraction_digits + "E" + std::to_string(exponent);
  }
};

// ---------------------------------------------------------------------------
// Integers

TEST(ConvertInteger, ReadsSignedDecimalValuesAroundBlanksAndTabs) {
  struct Case {
    const char* field;
    std::int32_t value;
  };
  const Case cases[] = {
      {"  7", 7},
      {"7", 7},
      {"1 2", 12},
      {" -5", -5},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+", 0},
      {" - ", 0},
      {"0 7", 7},
      {"+12", 12},
      {"- 1 2 ", -12},
      {"\t4\t2\t", 42},
      {"-0", 0},
      {"000000000000000000000000000012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"+2 147 483 647", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_integer(c.field), c.value) << '"' << c.field << '"';
  }
}

TEST(ConvertInteger, RefusesCharactersOutsideSignAndDigits) {
  const char* fields[] = {
      " 1x", "12.0", "1E2", "1e2", "x", "5-", "+-5", "--5", "1 -2", "1,2", "1\n", "0x10",
      // An illegal character is reported even where the digits are too many.
      "99999999999x",
  };
  for (const char* field : fields) {
    EXPECT_EQ(failure_of([&] { convert_integer(field); }), records::illegal_character)
        << '"' << field << '"';
  }
}

TEST(ConvertInteger, RefusesValuesBeyondThirtyTwoBitsWithoutWrapping) {
  const char* fields[] = {
      "2147483648",
      "-2147483649",
      "4294967298",  // would wrap to 2
      "4294967296",  // would wrap to 0
      "-4294967295",  // would wrap to 1
      "99999999999999999999",
      "1844674407370955161600000",  // wraps a 64-bit accumulator to 0
      "123456789012345678901234567890123456789012345678901234567890",
  };
  for (const char* field : fields) {
    EXPECT_EQ(failure_of([&] { convert_integer(field); }), records::integer_out_of_range)
        << '"' << field << '"';
  }
}

// ---------------------------------------------------------------------------
// Reals

TEST(ConvertReal, ReadsPlainAndPartialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"0.0", 0.0f},
      {"0", 0.0f},
      {"0.5", 0.5f},
      {"1.25", 1.25f},
      {"1.25e0", 1.25f},
      {"5", 5.0f},
      {"+5", 5.0f},
      {"-2.5", -2.5f},
      {"1.5D-1", 0.15f},
      {"1.5d-1", 0.15f},
      {"15E-2", 0.15f},
      {"1e+5", 100000.0f},
      {"1d5", 100000.0f},
      // A signed exponent needs no letter.
      {"1+2", 100.0f},
      {"1.5-3", 0.0015f},
      // Missing parts count as zero.
      {".", 0.0f},
      {"E5", 0.0f},
      {"5.", 5.0f},
      {".5", 0.5f},
      {"2E", 2.0f},
      {"2E+", 2.0f},
      {"", 0.0f},
      // Reading stops where the pattern ends.
      {"1.2.3", 1.2f},
      {"1E2E3", 100.0f},
      {"1.5-3-4", 0.0015f},
      // Leading and trailing zeros.
      {"000000000000000000000000001.5", 1.5f},
      {"1.50000000000000000000000000000000", 1.5f},
      {"1000000000000000000000000000000E-30", 1.0f},
      // Zero stays zero whatever the exponent.
      {"0E400", 0.0f},
      {"0.000E-400", 0.0f},
      {"00000000000000000000000000000000E99999999999999999999", 0.0f},
      // Exponents past every range give infinity or zero.
      {"1E400", inf},
      {"-1E400", -inf},
      {"1E-400", 0.0f},
      {"1E39", inf},
      {"1E99999999999999999999", inf},
      {"1E-99999999999999999999", 0.0f},
      {"1E18446744073709551617", inf},  // 2^64 + 1 must not wrap to 1
      {"1E-18446744073709551617", 0.0f},
      {"99999999999999999999999999999999999999999999999999E-40", 1e10f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits_of(convert_real(c.text)), bits_of(c.value))
        << '"' << c.text << "\" gave " << convert_real(c.text) << ", expected " << c.value;
  }
}

TEST(ConvertReal, CountsEveryFractionDigitBeforeTheFirstNonZero) {
  // 62 zeros and a 1 after the point, then E64: the scale is 10^1.
  EXPECT_EQ(convert_real(std::string("0.").append(62, '0').append("1E64")), 10.0f);
  // A thousand zeros: far more than the mantissa could ever hold.
  EXPECT_EQ(convert_real(std::string(".").append(1000, '0').append("25E1001")), 2.5f);
  EXPECT_EQ(convert_real(std::string(".").append(1000, '0').append("25")), 0.0f);
}

TEST(ConvertReal, MinusSignGivesNegativeZero) {
  const char* texts[] = {"-0", "-0.0", "-.", "-", "-0E400", "-1E-400", "-E5"};
  for (const char* text : texts) {
    const float value = convert_real(text);
    EXPECT_EQ(value, 0.0f) << text;
    EXPECT_TRUE(std::signbit(value)) << text;
  }
  EXPECT_FALSE(std::signbit(convert_real("0")));
  EXPECT_FALSE(std::signbit(convert_real("+0")));
}

TEST(ConvertReal, InfinityAndNanGoByTheirFirstLetter) {
  const std::uint32_t plus_inf = bits_of(std::numeric_limits<float>::infinity());
  const std::uint32_t minus_inf = bits_of(-std::numeric_limits<float>::infinity());
  struct Case {
    const char* text;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"inf", plus_inf},     {"Inf", plus_inf},       {"I", plus_inf},
      {"+INFINITY", plus_inf}, {"-Inf", minus_inf},   {"-i*?!", minus_inf},
      {"nan", 0x7FFFFFFF},   {"N", 0x7FFFFFFF},       {"Nothing", 0x7FFFFFFF},
      {"+NaN", 0x7FFFFFFF},  {"n/a", 0x7FFFFFFF},     {"-N", 0xFFFFFFFF},
      {"-nan", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits_of(convert_real(c.text)), c.bits) << '"' << c.text << '"';
  }
}

TEST(ConvertReal, RefusesCharactersThatCannotBelongToANumber) {
  const char* texts[] = {
      "1x", "3*5", "x", "0.5x", "1.2.3x", "1,5", "1 5", "+-x", "1F2", "0x10", "1e5f", "*",
      // An infinity or NaN letter counts only right at the start.
      "1inf", "5N", "--inf",
  };
  for (const char* text : texts) {
    EXPECT_EQ(failure_of([&] { convert_real(text); }), records::illegal_character)
        << '"' << text << '"';
  }
}

// The same grammar for the front ends' double precision, each number the
// double nearest the decimal written: where upgma's single-precision
// scaling takes the 53 leading bits of its digits, this takes them all.
TEST(ConvertRealToDouble, ReadsTheGrammarCorrectlyRounded) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"0.1", 0.1},
      {"-2.5", -2.5},
      {"1.5D-1", 0.15},
      {"15E-2", 0.15},
      {"1d5", 1e5},
      {"1+2", 100.0},
      {"1.5-3", 0.0015},
      {".", 0.0},
      {"E5", 0.0},
      {"5.", 5.0},
      {".5", 0.5},
      {"2E+", 2.0},
      {"", 0.0},
      {"1.2.3", 1.2},
      {"1E2E3", 100.0},
      {"000000000000000000000000001.5", 1.5},
      {"0.000E-400", 0.0},
      {"1E39", 1e39},  // an infinity in single precision
      {"1E400", inf},
      {"-1E400", -inf},
      {"1E-400", 0.0},
      {"1E99999999999999999999", inf},
      {"1E-99999999999999999999", 0.0},
      {"0.0000000000000000000000000000000000000000001E400", inf},
      {"0.0000000000000000000000000000000000000000001E-300", 0.0},
      {"123456789012345678901234567890E-29", 1.2345678901234567890123456789},
      {"1.00000000000000011102230246251565404236316680908203125000001", 1.0000000000000002},
      {"Inf", inf},
      {"-i", -inf},
  };
  for (const Case& c : cases) {
    const double value = records::convert_real_to_double(c.text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value))
        << '"' << c.text << "\" gave " << value << ", expected " << c.value;
  }
  // Beyond the range whichever way the digits and the exponent point.
  EXPECT_EQ(records::convert_real_to_double(std::string("1").append(400, '0').append("E-1")), inf);
  EXPECT_TRUE(std::signbit(records::convert_real_to_double("-0")));
  EXPECT_TRUE(std::isnan(records::convert_real_to_double("NaN")));
  for (const char* text : {"1x", "x", "0.5x", "1,5", "1inf", "5N", "1e5f"}) {
    EXPECT_EQ(failure_of([&] { records::convert_real_to_double(text); }), records::illegal_character)
        << '"' << text << '"';
  }
}

TEST(ConvertReal, SpellingsWithTheSameDigitsAndScaleAgree) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case cases[] = {
      {"18446744073709551620", "1844674407370955162E1"},
      {"18446744073709551616", "1844674407370955161E1"},
      {"123456789012345678901234567890", "12345678901234567890D10"},
      {"1.23456789012345678901234567890", "12345678901234567890E-19"},
      // Trailing zeros after the point never enter the mantissa.
      {"1234567890123456789.0000", "1234567890123456789"},
      {"000123.4500", "1234.5e-1"},
      {"0.0015", "1.5-3"},
      {"15d-4", "1.5-3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits_of(convert_real(c.a)), bits_of(convert_real(c.b))) << c.a << " vs " << c.b;
  }
}

// Twenty significant digits fit 64 bits only below 18446744073709551616; a
// 19-digit prefix from 1844674407370955162 on must not take a twentieth digit
// by wrapping around.
TEST(ConvertReal, LongMantissaDoesNotWrapAround) {
  const float value = convert_real("18446744073709551620");
  EXPECT_NEAR(value / 1.8446744e19f, 1.0f, 1e-6f);
  EXPECT_NEAR(convert_real("18446744073709551615") / 1.8446744e19f, 1.0f, 1e-6f);
  EXPECT_NEAR(convert_real("18446744073709551629999") / 1.8446744e22f, 1.0f, 1e-6f);
}

TEST(ConvertReal, LongMantissasMatchTheExactReference) {
  const RealParts cases[] = {
      {"12345678901234567890", "", 0},  // 20 digits, all kept
      {"123456789012345678901234567890", "", 0},  // 30 digits
      {"1", "23456789012345678901234567890", 0},
      {"98765432109876543210", "5", 0},
      {"99999999999999999999", "", 0},
      {"18446744073709551615", "", 0},
      {"18446744073709551616", "", 0},
      {"18446744073709551620", "", 0},
      {"0", "00000000000000000000001234567890123456789012345", 30},
      {"3", "14159265358979323846264338327950288", 0},
      {"2", "71828182845904523536028747135266249775724709369995", -2},
      {"6", "02214076000000000000000000000001", 23 - 19},
      // Trailing zeros after the point, next to float midpoints: taking them
      // into the mantissa would change the bits it keeps.
      {"2", "37277451171875000", 4},
      {"3", "016696071624755900", 1},
      {"4", "439139218750000000000", 5},
      {"1", "637101098895073000", -1},
  };
  for (const RealParts& c : cases) {
    const std::string text = c.text();
    const std::optional<float> expected =
        reference_real(c.integer_digits, c.fraction_digits, c.exponent);
    ASSERT_TRUE(expected.has_value()) << text;
    EXPECT_EQ(bits_of(convert_real(text)), bits_of(*expected))
        << text << " gave " << convert_real(text) << ", expected " << *expected;
  }
}

// Values where the layer's reading and a correctly rounding strtof part ways:
// digits beyond the twentieth are dropped, the mantissa's low bits are cut
// rather than rounded, and the double result is rounded once more to float.
// Each value lies just beside the midpoint of two neighbouring floats.
TEST(ConvertReal, DiffersFromStrtofNearFloatMidpoints) {
  const RealParts cases[] = {
      {"2", "085047225952148437500000000000000001", 2},
      {"6", "72744537353515625000000000000000001", 2},
      {"2", "701779907226562500000000000000001", 3},
      {"2", "4896168150007724761962890625000000001", -2},
      {"4", "994658470153808594", 1},
      {"5", "61542566865682602", -2},
      {"1", "2439015135169029236", -1},
      {"1", "7491928488016129", -1},
  };
  for (const RealParts& c : cases) {
    const std::string text = c.text();
    const std::optional<float> expected =
        reference_real(c.integer_digits, c.fraction_digits, c.exponent);
    ASSERT_TRUE(expected.has_value()) << text;
    EXPECT_EQ(bits_of(convert_real(text)), bits_of(*expected)) << text;
    EXPECT_NE(bits_of(*expected), bits_of(strtof_of(text))) << text << " no longer tells apart";
  }
}

TEST(ConvertReal, DropsDigitsAndBitsInsteadOfRounding) {
  // 1 + 2^-24 is the midpoint between 1 and the next float up; its decimal
  // expansion ends ...775390625. A tail beyond it makes the value round up,
  // but the twenty digits kept stop short of the midpoint, and nothing in the
  // reading can round past a double that lies above, so the result is 1.
  const std::string above_midpoint = "1.0000000596046447753906250000001";
  EXPECT_EQ(convert_real(above_midpoint), 1.0f);
  EXPECT_EQ(strtof_of(above_midpoint), std::nextafter(1.0f, 2.0f));

  // 2^63 + 2^39 + 1 lies just above the midpoint of the floats 2^63 and
  // 2^63 + 2^40. Cutting the mantissa to 53 bits drops the 1 and leaves the
  // midpoint itself, which goes to the even neighbour 2^63.
  const std::string just_above = "9223372586610589697";
  EXPECT_EQ(convert_real(just_above), std::ldexp(1.0f, 63));
  EXPECT_EQ(strtof_of(just_above), std::ldexp(1.0f, 63) + std::ldexp(1.0f, 40));

  // 2^63 + 2^40 + 2^39 - 1 lies just below the midpoint of 2^63 + 2^40 (odd)
  // and 2^63 + 2^41 (even). Rounding the mantissa to 53 bits would land on
  // the midpoint and go up to the even float; cutting keeps it below.
  EXPECT_EQ(convert_real("9223373686122217471"), std::ldexp(1.0f, 63) + std::ldexp(1.0f, 40));
}

TEST(ConvertReal, RandomLongValuesMatchTheExactReference) {
  std::mt19937 random(20240611);
  auto digits = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + random() % 10));
    return s;
  };
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    RealParts parts{digits(static_cast<int>(random() % 32)),
                    digits(static_cast<int>(random() % 32)),
                    static_cast<int>(random() % 61) - 30};
    if (random() % 4 == 0) parts.fraction_digits += std::string(random() % 5, '0');
    if (random() % 4 == 0) parts.integer_digits.insert(0, std::string(random() % 5, '0'));
    const std::optional<float> expected =
        reference_real(parts.integer_digits, parts.fraction_digits, parts.exponent);
    if (!expected) continue;
    ++compared;
    const std::string text = parts.text();
    ASSERT_EQ(bits_of(convert_real(text)), bits_of(*expected)) << text;
  }
  // Most draws fall inside the range the reference covers.
  EXPECT_GT(compared, 10000);
}

// With up to seven significant digits and exponents that keep the decimal
// scale between 10^-10 and 10^17, a downward scale divides one float by
// another and an upward one multiplies exactly, so the extra rounding through
// double does no harm and the result is the correctly rounded one.
TEST(ConvertReal, ShortValuesMatchStrtof) {
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    const int count = 1 + static_cast<int>(random() % 7);
    std::string digits;
    for (int d = 0; d < count; ++d) digits.push_back(static_cast<char>('0' + random() % 10));
    const int point = static_cast<int>(random() % (count + 1));  // digits before the point
    const int exponent = static_cast<int>(random() % 21) - 10 + (count - point);
    std::string text = random() % 2 == 0 ? "" : "-";
    text.append(digits, 0, static_cast<std::size_t>(point));
    text.append(".");
    text.append(digits, static_cast<std::size_t>(point));
    text.append(random() % 2 == 0 ? "e" : "E");
    text.append(std::to_string(exponent));
    const float expected = strtof_of(text);
    ASSERT_EQ(bits_of(convert_real(text)), bits_of(expected)) << text;
    std::string with_d = text;
    with_d[with_d.find_first_of("eE")] = 'D';
    ASSERT_EQ(bits_of(convert_real(with_d)), bits_of(expected)) << with_d;
  }
}

// ---------------------------------------------------------------------------
// The scan of a real value and the choice of its scaling

TEST(ScanReal, YieldsSignMantissaScaleDroppedDigitsAndWhereItStopped) {
  using Kind = records::ParsedReal::Kind;
  struct Case {
    const char* text;
    Kind kind;
    bool negative;
    std::uint64_t mantissa;
    std::int64_t scale;
    std::int64_t dropped;
    std::size_t stop;  // characters scanned
  };
  const Case cases[] = {
      {"946.4", Kind::number, false, 9464, -1, 0, 5},
      {"-0.0015", Kind::number, true, 15, -4, 0, 7},
      {"1.500", Kind::number, false, 15, -1, 0, 5},  // trailing zeros never enter M
      {"+1+2", Kind::number, false, 1, 2, 0, 4},
      {"1.5D-3x", Kind::number, false, 15, -4, 0, 6},
      {"1.2.3", Kind::number, false, 12, -1, 0, 3},
      {"E5", Kind::number, false, 0, 5, 0, 2},
      {"-", Kind::number, true, 0, 0, 0, 1},
      {"", Kind::number, false, 0, 0, 0, 0},
      // 21 digits: M takes twenty; the last raises the scale.
      {"123456789012345678901", Kind::number, false, 12345678901234567890u, 1, 1, 21},
      // A digit after the point that M refuses is ignored.
      {"1234567890123456789.01", Kind::number, false, 12345678901234567890u, -1, 0, 22},
      // Fractions taken eight digits at a time: a trailing zero, zeros
      // that wait for the digit after them, and a fraction that meets M's
      // limits midway, whose later digits are ignored.
      {"0.123456780", Kind::number, false, 12345678, -8, 0, 11},
      {"1.0000000000000001", Kind::number, false, 10000000000000001u, -16, 0, 18},
      {"12345678901.234567890123", Kind::number, false, 12345678901234567890u, -9, 0, 24},
      // "0." and nine digits, as %.9g writes values below 1: eight digits
      // by a word, the ninth (or a tenth after a leading zero) one by one,
      // trailing zeros dropped, an exponent after them; a blank ends the
      // fraction though a digit follows it.
      {"0.123456789", Kind::number, false, 123456789, -9, 0, 11},
      {"0.0357391107", Kind::number, false, 357391107, -10, 0, 12},
      {"0.000000001", Kind::number, false, 1, -9, 0, 11},
      {"0.0000000010", Kind::number, false, 1, -9, 0, 12},
      {"0.1234567890", Kind::number, false, 123456789, -9, 0, 12},
      {"0.999999999E-3", Kind::number, false, 999999999, -12, 0, 14},
      {"0.12345678 9", Kind::number, false, 12345678, -8, 0, 10},
      // At M's limits: the nineteenth digit after a word still taken, the
      // twentieth refused and ignored; nineteen and twenty digits after
      // "0.".
      {"1844674407.3709551619", Kind::number, false, 1844674407370955161u, -9, 0, 21},
      {"0.1234567890123456789", Kind::number, false, 1234567890123456789u, -19, 0, 21},
      {"0.12345678901234567891", Kind::number, false, 12345678901234567891u, -20, 0, 22},
      {"-Inf5", Kind::infinity, true, 0, 0, 0, 2},
      {"nan", Kind::nan, false, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // As free-form input scans it: a line feed after the text.
    const std::string record = std::string(c.text) + "\n";
    const records::ParsedReal real = records::scan_real(record.data(), record.data() + record.size() - 1);
    EXPECT_EQ(real.kind, c.kind);
    EXPECT_EQ(real.negative, c.negative);
    if (c.kind != Kind::number) {
      EXPECT_EQ(static_cast<std::size_t>(real.end - record.data()), c.stop);
      continue;
    }
    EXPECT_EQ(real.mantissa, c.mantissa);
    EXPECT_EQ(real.scale(), c.scale);
    EXPECT_EQ(real.digits_dropped, c.dropped);
    EXPECT_EQ(static_cast<std::size_t>(real.end - record.data()), c.stop);
  }
}

// Where the mantissa and the power of ten are exact, the one multiplication
// or division of the quick scaling must give what the general scaling
// gives; random mantissas below 2^53 and scales of -18 to 18, with their
// neighbours beyond, cover the choice and its edges.
TEST(ScanReal, QuickScalingAgreesWithTheGeneralOne) {
  using Kind = records::ParsedReal::Kind;
  std::mt19937_64 random(53);
  for (int i = 0; i < 100000; ++i) {
    records::ParsedReal real;
    real.negative = random() % 2 == 0;
    real.mantissa = random() >> (11 + random() % 53);
    if (i % 1000 == 0) real.mantissa = (std::uint64_t{1} << 53) - 1 + random() % 3;
    real.exponent = static_cast<std::int64_t>(random() % 41) - 20;
    const float quick = records::real_value(real);
    const float general = records::scaled_real_value(Kind::number, real.negative, real.mantissa, real.scale());
    ASSERT_EQ(bits_of(quick), bits_of(general)) << real.mantissa << "E" << real.scale();
  }
}

// ---------------------------------------------------------------------------
// Repeat counts

TEST(ConvertRepeatCount, ReadsDecimalDigitsAndSaturates) {
  const std::int64_t past_32_bits = std::int64_t{1} << 31;
  struct Case {
    const char* text;
    std::int64_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"1", 1},
      {"3", 3},
      {"0003", 3},
      {"2147483647", 2147483647},
      {"2147483648", past_32_bits},
      {"2147483649", past_32_bits},
      {"99999999999999999999999999999999999999999", past_32_bits},
      {"18446744073709551617", past_32_bits},  // wraps a 64-bit count to 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_repeat_count(c.text), c.count) << '"' << c.text << '"';
  }
}

TEST(ConvertRepeatCount, RefusesAnythingButDigits) {
  const char* texts[] = {"+3", "-3", " 3", "3 ", "3.0", "1E2", "x", "3x"};
  for (const char* text : texts) {
    EXPECT_EQ(failure_of([&] { convert_repeat_count(text); }), records::illegal_character)
        << '"' << text << '"';
  }
}

// ---------------------------------------------------------------------------
// Tab size

TEST(ConvertTabSize, TakesLeadingDigitsOfAShortValue) {
  struct Case {
    std::string value;
    int tab_size;
  };
  const Case cases[] = {
      {"4", 4},
      {"+4", 4},
      {"-4", 8},
      {"0", 0},
      {"-0", 0},
      {"abc", 0},
      {"-abc", 0},
      {"12abc", 12},
      {" 4", 0},
      {"", 8},
      {"99999999999", 8},
      {"2147483647", 2147483647},
      {"2147483648", 8},
      {std::string(19, '9'), 8},  // read, but too large
      {"-" + std::string(19, '9'), 8},
      {std::string(18, '0') + "4", 4},  // 19 characters
      {std::string(19, '0') + "4", 8},  // 20 characters
      {"3" + std::string(18, ' '), 3},
      {"3" + std::string(19, ' '), 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tab_size_from(c.value.c_str()), c.tab_size) << '"' << c.value << '"';
  }
  EXPECT_EQ(tab_size_from(nullptr), 8);
}

}  // namespace
