/*
 * Checks the fixed-width text that the field editors make from integers, floats and four-byte
 * words. Listed cases pass through expect_fields to edit, which reads a descriptor such as "F10.3"
 * and hands the value to the matching editor. For floats there is a second source of truth:
 * expected_fixed works out the field from the digits printed by the C library, and a test compares
 * the two over thousands of sampled values. The remaining tests cover field bounds and extreme
 * widths.
 */
#include "records/editors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace records {
namespace {

using FieldValue = std::variant<std::int32_t, float, Word>;

struct Descriptor {
  char letter = 0;
  int width = 0;
  // Stays 0 for descriptors without a point, such as "I3" and "A6".
  int decimals = 0;
};

// "I3", "F10.3", "A6" as written in a layout.
Descriptor parse_descriptor(std::string_view text) {
  // Parsing "F10.3" takes the letter, then from_chars reads 10 and stops at the point, and the
  // second call reads 3. The text must not be empty, since its first character is read unchecked.
  Descriptor d;
  d.letter = text[0];
  const char* p = text.data() + 1;
  const char* end = text.data() + text.size();
  p = std::from_chars(p, end, d.width).ptr;
  if (p != end && *p == '.') std::from_chars(p + 1, end, d.decimals);
  return d;
}

// The value must hold the type that goes with the letter: std::get throws std::bad_variant_access
// if, say, an "F" case is given an int.
std::string edit(std::string_view descriptor, const FieldValue& value) {
  const Descriptor d = parse_descriptor(descriptor);
  switch (d.letter) {
    case 'I': return edit_integer(std::get<std::int32_t>(value), d.width);
    case 'F': return edit_fixed(std::get<float>(value), d.width, d.decimals);
    case 'A': return edit_text(std::get<Word>(value), d.width);
  }
  // ADD_FAILURE does not stop the test, so an empty field is returned and the caller's comparison
  // still runs.
  ADD_FAILURE() << "unknown descriptor " << descriptor;
  return {};
}

struct FieldCase {
  const char* descriptor;
  FieldValue value;
  std::string field;
};

void expect_fields(const std::vector<FieldCase>& cases) {
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.descriptor);
    EXPECT_EQ(edit(c.descriptor, c.value), c.field);
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The fields every report line is made of.
TEST(EditFields, ListedFieldsOfEachEditor) {
  // A value that needs more columns than the field has becomes all asterisks: -100 takes four, so
  // I3 gives "***". F fields work from eight significant digits that are cut, not rounded:
  // 12345.671875 becomes 12345671 and shows as 12345.671. A half rounds away from zero, as 0.0625
  // to 0.063.
  expect_fields({
      {"I3", 7, "  7"},
      {"I3", -12, "-12"},
      {"I3", 0, "  0"},
      {"I3", 1000, "***"},
      {"I3", -100, "***"},
      {"F10.3", 0.5f, "     0.500"},
      {"F10.3", -1.25f, "    -1.250"},
      {"F10.3", 0.0625f, "     0.063"},
      {"F10.3", -0.0625f, "    -0.063"},
      {"F10.3", 0.0005f, "     0.001"},
      {"F10.3", -0.0004f, "     0.000"},
      {"F10.3", 0.9996f, "     1.000"},
      {"F10.3", 123456.0f, "123456.000"},
      {"F10.3", 1234567.0f, "**********"},
      {"F10.3", 12345.671875f, " 12345.671"},
      {"F10.3", 999999.875f, "999999.900"},
      {"F10.3", kInf, "       INF"},
      {"F8.3", 1234.5677f, "1234.568"},
      {"F8.3", -999.999f, "-999.999"},
      {"F8.3", -1000.0f, "********"},
      {"A4", Word::of("ABCD"), "ABCD"},
      {"A3", Word::of("SIM "), "SIM"},
      {"A1", Word::of("*   "), "*"},
      {"A6", Word::of("ABCD"), "  ABCD"},
  });
}

TEST(EditFields, IntegerExtremesAndWideFields) {
  // INT32_MIN has no positive counterpart in 32 bits, so an editor that simply negated it would
  // overflow. Its text takes eleven columns, hence the asterisks in I10.
  expect_fields({
      {"I11", INT32_MIN, "-2147483648"},
      {"I12", INT32_MIN, " -2147483648"},
      {"I10", INT32_MIN, "**********"},
      {"I10", INT32_MAX, "2147483647"},
      {"I1", 0, "0"},
      {"I1", -1, "*"},
      {"I2", -1, "-1"},
      {"I6", -40, "   -40"},
  });
}

TEST(EditFields, TextKeepsBytesUnchanged) {
  // Bytes outside printable ASCII, a NUL among them, have to come through as they are. A field
  // narrower than four keeps the leading bytes, and a wider one is filled with blanks on the left.
  const Word bytes{{'\xE9', '\f', '\'', '\0'}};
  EXPECT_EQ(edit_text(bytes, 2), std::string("\xE9\f"));
  // The length is given because the last byte is a NUL, at which a plain C string would end.
  EXPECT_EQ(edit_text(bytes, 5), std::string(" \xE9\f'\0", 5));
  EXPECT_EQ(edit_text(Word::of("AB"), 4), "AB  ");
}

TEST(EditFixed, InfinityAndNotANumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only the sign bit is set, so the value stays a NaN; the assertion confirms both before the
  // sign is expected in the field.
  const float negative_nan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(nan) | 0x80000000u);
  ASSERT_TRUE(std::isnan(negative_nan) && std::signbit(negative_nan));
  expect_fields({
      {"F10.3", -kInf, "      -INF"},
      {"F10.3", nan, "       NaN"},
      {"F10.3", negative_nan, "      -NaN"},
      {"F8.3", std::bit_cast<float>(0x7F800001u), "     NaN"},  // signalling payload
      {"F3.0", kInf, "INF"},
      {"F3.0", -kInf, "***"},
      {"F2.0", nan, "**"},
  });
}

// No minus sign is shown when every digit is zero, whatever the sign bit says.
TEST(EditFixed, NegativeZeroIsZero) {
  expect_fields({
      {"F10.3", -0.0f, "     0.000"},
      {"F8.3", 0.0f, "   0.000"},
      {"F5.0", -0.0f, "   0."},
  });
}

// Values whose exact expansion runs far beyond 8 digits, and roundings
// whose carry runs through nines or off the front of the digit string.
TEST(EditFixed, ExactDigitsCutAndRounded) {
  const float denormal_min = std::numeric_limits<float>::denorm_min();  // 2^-149
  expect_fields({
      // 9.9999995f is 9.99999904632568359375: cut to 99999990, rounding at
      // the 5th digit carries off the front.
      {"F10.3", 9.9999995f, "    10.000"},
      {"F20.8", 9.9999995f, "          9.99999900"},
      // 999999995904 exactly: the 8th digit 9 rounds up and carries off.
      {"F20.3", 999999995904.0f, "   1000000000000.000"},
      // 0.01f is 0.00999999977648258209...: cut 99999997, carry off.
      {"F20.12", 0.01f, "      0.010000000000"},
      {"F20.8", -0.01f, "         -0.01000000"},
      // Rounding at the first digit: k = 0, d = 0.
      {"F5.0", 0.5f, "   1."},
      {"F5.0", 0.49999997f, "   0."},
      {"F5.0", -0.49999997f, "   0."},
      {"F5.1", 0.04999f, "  0.0"},
      {"F5.1", 0.05f, "  0.1"},
      // 340282346638528859811704183484516925440: cut to 34028234, later digits 0.
      {"F60.3", FLT_MAX, std::string(17, ' ') + "34028234" + std::string(31, '0') + ".000"},
      {"F60.3", -FLT_MAX, std::string(16, ' ') + "-34028234" + std::string(31, '0') + ".000"},
      // 2^-149 = 1.40129846432481707...e-45, 3 * 2^-149 = 4.20389539297...e-45.
      {"F60.55", denormal_min, "   0." + std::string(44, '0') + "14012984000"},
      {"F60.55", 3 * denormal_min, "   0." + std::string(44, '0') + "42038953000"},
      {"F60.50", denormal_min, "        0." + std::string(44, '0') + "140130"},
      {"F10.3", denormal_min, "     0.000"},
      {"F10.3", -denormal_min, "     0.000"},
      // FLT_MIN = 1.17549435082228750797e-38.
      {"F50.45", FLT_MIN, "   0." + std::string(37, '0') + "11754943"},
  });
}

// Fields narrower than d + 3 columns.
TEST(EditFixed, NarrowFields) {
  // The zero before the point is given up when it does not fit: 0.5 in F4.3 is ".500". Any other
  // leading digit must stay, so 0.9996, which rounds to 1.000, fills the same field with
  // asterisks.
  expect_fields({
      {"F4.3", 0.5f, ".500"},
      {"F5.3", -0.5f, "-.500"},
      {"F4.3", -0.0004f, ".000"},
      {"F3.3", 0.5f, "***"},
      {"F4.3", 1.5f, "****"},
      {"F4.3", 0.9996f, "****"},
      {"F2.0", 7.0f, "7."},
      {"F1.0", 7.0f, "*"},
      {"F1.0", 0.0f, "."},
  });
}

TEST(EditFixed, WritesExactlyItsFieldAndNothingElse) {
  const std::vector<float> values = {
      0.0f, -0.0f, 0.5f, -0.5f, 1234.5677f, -999.999f, 9.9999995f, 1e-30f, 123456.0f,
      FLT_MAX, -FLT_MAX, std::numeric_limits<float>::denorm_min(), kInf, -kInf,
      std::numeric_limits<float>::quiet_NaN()};
  // A byte that no edited number contains, so a column left unwritten or a write outside the field
  // shows up.
  constexpr char kUntouched = '\x01';
  for (float v : values) {
    for (int width = 1; width <= 14; ++width) {
      for (int decimals = 0; decimals <= 12; ++decimals) {
        SCOPED_TRACE(testing::Message() << v << " F" << width << "." << decimals);
        // Two guard bytes stand on each side of the field. Both forms of edit_fixed, the one that
        // writes in place and the one that returns a string, must agree.
        std::string buffer(static_cast<std::size_t>(width) + 4, kUntouched);
        edit_fixed(v, width, decimals, buffer.data() + 2);
        EXPECT_EQ(buffer.substr(0, 2), std::string(2, kUntouched));
        EXPECT_EQ(buffer.substr(buffer.size() - 2), std::string(2, kUntouched));
        const std::string field = buffer.substr(2, static_cast<std::size_t>(width));
        EXPECT_EQ(field.find(kUntouched), std::string::npos);
        EXPECT_EQ(field, edit_fixed(v, width, decimals));
      }
    }
  }
}

TEST(EditFixed, LargestFieldAndDecimalCounts) {
  // The number takes a sign, a digit, a point and 32000 decimals, 32003 columns, which leaves
  // 32767 - 32003 = 764 blanks.
  const std::string field = edit_fixed(-1.5f, 32767, 32000);
  ASSERT_EQ(field.size(), 32767u);
  EXPECT_EQ(field.substr(0, 764), std::string(764, ' '));
  EXPECT_EQ(field.substr(764, 5), "-1.50");
  EXPECT_EQ(field.find_first_not_of('0', 768), std::string::npos);
  EXPECT_EQ(edit_fixed(FLT_MAX, 32767, 32767), std::string(32767, '*'));
}

// ---------------------------------------------------------------------------
// Independent check against the exact expansion printed by the C library,
// which gives every digit of a double (and so of a float) when asked for
// enough of them.

std::string expected_fixed(float x, int width, int decimals) {
  char printed[160];
  // Enough digits are asked for that the library's own rounding cannot touch the first eight,
  // which must be cut. Asked for only eight, it would turn 0.01f, 99999997764..., into 99999998.
  std::snprintf(printed, sizeof printed, "%.120e", static_cast<double>(x));
  std::string_view text(printed);
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t e_at = text.find('e');
  std::string mantissa;
  for (char c : text.substr(0, e_at))
    if (c != '.') mantissa += c;
  int exponent = 0;
  std::string_view exponent_text = text.substr(e_at + 1);
  // std::from_chars accepts a minus sign but not a plus.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const bool zero = mantissa.find_first_not_of('0') == std::string::npos;
  const std::string cut = mantissa.substr(0, 8);
  // k is the number of digits before the point, zero or negative for small values, and n is the
  // place, counted from 1, of the digit that decides the rounding. For 1234.5677f with three
  // decimals k = 4 and n = 8; for 0.05f with one decimal k = -1 and n = 1.
  const long k = zero ? 0 : exponent + 1;
  const long n = k + decimals + 1;

  // The shown value in units of 10^-d, as decimal text.
  std::string units = "0";
  // With n at zero or below, the rounding place lies ahead of the first digit, so the value shows
  // as zero.
  if (n > 0) {
    const long kept = std::min(n - 1, 8L);
    unsigned long q = kept > 0 ? std::stoul(cut.substr(0, static_cast<std::size_t>(kept))) : 0;
    const int rounding_digit = cut[static_cast<std::size_t>(std::min(n, 8L) - 1)] - '0';
    // Past the eighth place there is no further digit to look at, so the eighth itself is rounded
    // to a ten. 999999.875 with three decimals has n = 10 and cut 99999987: 99999987 - 7 + 10 =
    // 99999990, shown as 999999.900.
    if (rounding_digit >= 5) q = n > 8 ? q - rounding_digit + 10 : q + 1;
    units = std::to_string(q) + std::string(static_cast<std::size_t>(n - 1 - kept), '0');
    // At least one digit is kept, so a zero value is exactly "0", which the sign test below relies
    // on.
    units.erase(0, std::min(units.find_first_not_of('0'), units.size() - 1));
  }
  const bool minus = negative && units != "0";
  // Pads to one digit more than the decimals, so that something stands before the point: 0.0625
  // with three decimals gives "63", then "0063", then "0.063".
  if (units.size() < static_cast<std::size_t>(decimals) + 1)
    units.insert(0, static_cast<std::size_t>(decimals) + 1 - units.size(), '0');
  std::string shown = minus ? "-" : "";
  shown.append(units, 0, units.size() - static_cast<std::size_t>(decimals));
  shown += '.';
  shown.append(units, units.size() - static_cast<std::size_t>(decimals));
  // The zero before the point is not given up here, so this function holds only for fields of at
  // least decimals + 3 columns.
  if (shown.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
  shown.insert(0, static_cast<std::size_t>(width) - shown.size(), ' ');
  return shown;
}

// The fixed seed gives the same values on each run. The exponent stops at 254 because 255 means
// infinity or NaN, whose printed text expected_fixed cannot parse.
std::vector<float> sample_floats() {
  std::mt19937 random(20240611u);
  std::vector<float> values;
  // Any finite binary exponent, the denormals included, with a random fraction.
  std::uniform_int_distribution<std::uint32_t> biased_exponent(0, 254);
  std::uniform_int_distribution<std::uint32_t> fraction(0, 0x7FFFFF);
  std::uniform_int_distribution<std::uint32_t> sign(0, 1);
  for (int i = 0; i < 2500; ++i)
    values.push_back(std::bit_cast<float>(sign(random) << 31 | biased_exponent(random) << 23 | fraction(random)));
  // Short decimals, as met in proximity data: i / 10^j.
  std::uniform_int_distribution<int> integer(0, 9'999'999);
  std::uniform_int_distribution<int> places(0, 9);
  for (int i = 0; i < 2500; ++i) {
    const double v = integer(random) / std::pow(10.0, places(random));
    values.push_back(static_cast<float>(sign(random) ? -v : v));
  }
  return values;
}

TEST(EditFixed, AgreesWithExactExpansionOfRandomValues) {
  struct Field {
    int width, decimals;
  };
  // Each width is at least decimals + 3, as expected_fixed requires. In {50, 40} most of the
  // places are decimals, which brings out the digits of small values.
  const Field fields[] = {{10, 3}, {8, 3}, {20, 5}, {50, 40}, {60, 3}};
  for (float x : sample_floats()) {
    for (const Field& f : fields) {
      ASSERT_EQ(edit_fixed(x, f.width, f.decimals), expected_fixed(x, f.width, f.decimals))
          << std::hexfloat << x << " F" << f.width << "." << f.decimals;
    }
  }
}

}  // namespace
}  // namespace records
