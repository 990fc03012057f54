// Numbers as the outputs write them: the shortest decimal that reads back
// to the value in the run's precision, a float in single and a double in
// double.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/precision.h"
#include "tree_support.h"

namespace {

using core::Precision;
using tree_test::run_tree;

// The significant digits of a decimal: its mantissa's, less the leading
// and trailing zeros.
int significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find_first_of("eE"))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// `text` reads back to `value` as a Number (float or double), and the
// nearest decimal of each fewer count of significant digits does not, so
// that no shorter decimal does.
template <class Number>
void expect_shortest_that_reads_back(const std::string& text, Number value) {
  Number read{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  ASSERT_EQ(error, std::errc{}) << text;
  ASSERT_EQ(end, text.data() + text.size()) << text;
  EXPECT_EQ(read, value) << text;
  for (int digits = 1; digits < significant_digits(text); ++digits) {
    char shorter[64];
    const auto written =
        std::to_chars(shorter, shorter + sizeof shorter, static_cast<double>(value), std::chars_format::scientific, digits - 1);
    Number back{};
    std::from_chars(shorter, written.ptr, back);
    EXPECT_NE(back, value) << text << " has a shorter decimal: " << std::string(shorter, written.ptr);
  }
}

TEST(NumberText, EachValueIsTheShortestDecimalOfItsPrecision) {
  std::mt19937 random(30);
  std::uniform_real_distribution<double> exponent(-12.0, 12.0);
  for (int k = 0; k < 2000; ++k) {
    const double value = std::pow(10.0, exponent(random));
    for (const double signed_value : {value, -value}) {
      expect_shortest_that_reads_back(core::shortest_text(signed_value, Precision::single),
                                      static_cast<float>(signed_value));
      expect_shortest_that_reads_back(core::shortest_text(signed_value, Precision::double_), signed_value);
      expect_shortest_that_reads_back(core::shortest_fixed(signed_value, Precision::single),
                                      static_cast<float>(signed_value));
      expect_shortest_that_reads_back(core::shortest_fixed(signed_value, Precision::double_), signed_value);
    }
  }
  // A float written as a float: the noise of its double is not written.
  EXPECT_EQ(core::shortest_text(static_cast<double>(0.0877f), Precision::single), "0.0877");
  // A height no float holds keeps its double in single precision.
  EXPECT_EQ(core::shortest_text(6e38, Precision::single), "6e+38");
  // Without an exponent, a large float's digits are its shortest text's.
  EXPECT_EQ(core::shortest_fixed(1.0173527e10f), "10173527000");
  EXPECT_EQ(core::shortest_fixed(-0.000125), "-0.000125");
  EXPECT_EQ(core::shortest_fixed(-0.0), "0");
}

// Field `field` (from 0) of every line.
std::vector<std::string> numbers_of(const std::string& text, std::size_t field) {
  std::vector<std::string> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string word;
    for (std::size_t f = 0; f <= field && fields >> word; ++f) {
    }
    numbers.push_back(word);
  }
  return numbers;
}

// A dat file's run is single and writes floats; the same values as csv
// give a double run, and doubles.
TEST(NumberText, TheMergesAndTheLinkageOfARunAreItsPrecisionsShortest) {
  const harness::ScratchFolder scratch;
  scratch.write("m.dat", "0 0.1754 0.3 0.7\n0.1754 0 0.41 0.52\n0.3 0.41 0 0.3333\n0.7 0.52 0.3333 0\n");
  scratch.write("m.csv", "0,0.1754,0.3,0.7\n0.1754,0,0.41,0.52\n0.3,0.41,0,0.3333\n0.7,0.52,0.3333,0\n");
  for (const char* name : {"m.dat", "m.csv"}) {
    SCOPED_TRACE(name);
    const bool single = std::string(name) == "m.dat";
    ASSERT_EQ(run_tree({name, "--kind", "dis", "--merges", "merges.txt", "--linkage", "z.txt"}).status, 0);
    const std::vector<std::string> merges = numbers_of(scratch.read("merges.txt"), 3);
    const std::vector<std::string> heights = numbers_of(scratch.read("z.txt"), 2);
    ASSERT_EQ(merges.size(), 3u);
    EXPECT_EQ(merges.front(), "0.1754");
    EXPECT_EQ(heights, merges);
    for (const std::string& text : merges) {
      if (single) {
        expect_shortest_that_reads_back(text, std::stof(text));
      } else {
        expect_shortest_that_reads_back(text, std::stod(text));
      }
    }
  }
}

}  // namespace
