#include "core/number_text.h"

#include <charconv>

namespace core {

std::string shortest_fixed(float value) {
  // The widest fixed-point float is a subnormal: 45 decimals and a few more.
  char text[128];
  const float without_negative_zero = value == 0.0f ? 0.0f : value;
  auto [end, error] = std::to_chars(text, text + sizeof text, without_negative_zero, std::chars_format::fixed);
  return error == std::errc{} ? std::string(text, end) : std::string("nan");
}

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
