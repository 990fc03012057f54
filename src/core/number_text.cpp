#include "core/number_text.h"

#include <charconv>
#include <string>

namespace core {

namespace {

// Room for the widest fixed-point double: 309 integer digits, or a
// subnormal's 1074 decimals, and a few more.
constexpr std::size_t widest_number = 1100;

template <typename Number, typename... Format>
std::string shortest(Number value, Format... format) {
  char text[widest_number];
  const Number without_negative_zero = value == 0 ? Number{0} : value;
  auto [end, error] = std::to_chars(text, text + sizeof text, without_negative_zero, format...);
  return error == std::errc{} ? std::string(text, end) : std::string("nan");
}

// The digits of the shortest scientific text ("-1.0173527e+10") laid out
// without the exponent ("-10173527000"). Fixed-point to_chars writes the
// exact integer of a large value (10173527040), digits that its shortest
// text does not need.
std::string fixed_of_scientific(const std::string& scientific) {
  const std::size_t e = scientific.find('e');
  if (e == std::string::npos) return scientific;  // nan, inf
  const bool negative = scientific.front() == '-';
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const int exponent = std::stoi(scientific.substr(e + 1));
  const int integer_digits = exponent + 1;
  std::string text;
  if (integer_digits <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-integer_digits), '0') + digits;
  } else if (static_cast<std::size_t>(integer_digits) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(integer_digits) - digits.size(), '0');
  } else {
    const auto split = static_cast<std::size_t>(integer_digits);
    text = digits.substr(0, split) + "." + digits.substr(split);
  }
  return negative ? "-" + text : text;
}

template <typename Number>
std::string shortest_without_exponent(Number value) {
  return fixed_of_scientific(shortest(value, std::chars_format::scientific));
}

// Of the fewest significant digits, fixed or with an exponent, whichever is
// shorter (the fixed one when they tie), as to_chars chooses between them.
template <typename Number>
std::string shortest_of_both(Number value) {
  const std::string scientific = shortest(value, std::chars_format::scientific);
  std::string fixed = fixed_of_scientific(scientific);
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace

std::string shortest_fixed(float value) { return shortest_without_exponent(value); }

std::string shortest_fixed(double value) { return shortest_without_exponent(value); }

std::string shortest_text(float value) { return shortest_of_both(value); }

std::string shortest_text(double value) { return shortest_of_both(value); }

std::string fixed(double value, int decimals) {
  // Room for the 309 integer digits of the largest double.
  char text[512];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (error != std::errc{}) return "nan";
  std::string result(text, end);
  // A value that rounds to zero prints as zero, whatever its sign.
  if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
  return result;
}

}  // namespace core
