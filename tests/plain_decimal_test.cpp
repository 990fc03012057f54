// The readers' quick conversion of a plain decimal gives the nearest
// double, as from_chars does, for every text it takes, and takes none that
// the general reading would read otherwise.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "io/numbers.h"

namespace {

double nearest_double(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(PlainDecimal, TakesPlainDecimalsAndNothingElse) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"0.511821625", true},  {"-0.0", true},          {"+2.5", true},        {"7", true},
      {"9007199254740992", true},                      // 2^53
      {"9007199254740993", false},                     // 2^53 + 1: not exact in double
      {"0.1234567890123456", true},                    // below 2^53
      {"0.1234567890123456789", false},                // above
      {"0.0000000000000000001", false},                // 20 digits, which could wrap
      {"1.0000000000000000000000", false},             // 22 fraction digits but 23 digits
      {"0.0000000000000000000001", false},             // 23 digits
      {"1e5", false},         {".5", false},           {"5.", false},         {"", false},
      {"-", false},           {"+-1", false},          {"1.2.3", false},      {"NA", false},
      {"1,5", false},         {" 1", false},           {"0x10", false},       {"inf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> plain = io::plain_decimal(c.text);
    ASSERT_EQ(plain.has_value(), c.taken);
    if (plain) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*plain), std::bit_cast<std::uint64_t>(nearest_double(c.text)));
    }
  }
}

// Random decimals of every length, the point anywhere: bit for bit the
// nearest double, and the nearest float of that double.
TEST(PlainDecimal, EveryTakenTextIsItsNearestDouble) {
  std::mt19937_64 random(32);
  std::size_t taken = 0;
  for (int k = 0; k < 200000; ++k) {
    const std::size_t digits = 1 + random() % 20;
    std::string text = random() % 2 ? "-" : "";
    for (std::size_t d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    const std::size_t point = random() % (digits + 1);
    if (point > 0 && point < digits) text.insert(text.size() - (digits - point), ".");
    const std::optional<double> plain = io::plain_decimal(text);
    if (!plain) continue;
    ++taken;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*plain), std::bit_cast<std::uint64_t>(nearest_double(text))) << text;
    const io::Conversion<float> single = io::convert_value<float>(text);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*single.value), std::bit_cast<std::uint32_t>(static_cast<float>(nearest_double(text))))
        << text;
  }
  EXPECT_GT(taken, 100000u);
}

}  // namespace
