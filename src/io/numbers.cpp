#include "io/numbers.h"

#include <charconv>
#include <cmath>

namespace tree::input {
namespace {

// Built by appending: g++ 12 warns falsely on "'" + text (GCC bug 105329).
std::string quoted(std::string_view text) {
  std::string result(1, '\'');
  result += text;
  result += '\'';
  return result;
}

}  // namespace

Conversion convert_value(std::string_view text) {
  if (text.empty()) return {std::nullopt, "an empty field, a missing value"};
  if (text == "NA") return {std::nullopt, "'NA' is a missing value"};
  std::string_view digits = text;
  // from_chars takes a minus sign only.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && text.front() == '+')) {
    return {std::nullopt, quoted(text) + " is not a number"};
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return {std::nullopt, quoted(text) + " is out of range"};
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return {std::nullopt, quoted(text) + " is not a number"};
  }
  const auto stored = static_cast<float>(value);
  if (std::isfinite(value) && !std::isfinite(stored)) {
    return {std::nullopt, quoted(text) + " is beyond the range of single precision"};
  }
  return {stored, {}};
}

bool is_number(std::string_view text) {
  if (text == "NA") return true;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && text.front() != '+' && end == text.data() + text.size() &&
         (error == std::errc{} || error == std::errc::result_out_of_range);
}

}  // namespace tree::input
