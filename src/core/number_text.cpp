#include "core/number_text.h"

#include <charconv>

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

}  // namespace

std::string shortest_fixed(float value) { return shortest(value, std::chars_format::fixed); }

std::string shortest_fixed(double value) { return shortest(value, std::chars_format::fixed); }

std::string shortest_text(float value) { return shortest(value); }

std::string shortest_text(double value) { return shortest(value); }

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
