/*
 * Turns the text of a field into a float or double, or into the reason why it has no value. Text
 * with a decimal comma is rewritten with a point and sent through the same function again, so one
 * grammar serves both marks. `is_number` asks only about the form of the text, so it also accepts
 * NA and numbers out of range.
 */
#include "io/numbers.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "io/read_error.h"

namespace io {
namespace {

std::string quoted(std::string_view text) { return shown(text); }

// The text with a decimal comma made a point; none when it also holds a
// point, which a text of decimal commas does not.
std::optional<std::string> with_point(std::string_view text) {
  if (text.find('.') != std::string_view::npos) return std::nullopt;
  std::string pointed(text);
  for (char& c : pointed) {
    if (c == ',') c = '.';
  }
  return pointed;
}

}  // namespace

template <class Value>
Conversion<Value> convert_value(std::string_view text, char decimal_mark) {
  // Empty text and NA skip this branch because their messages do not begin with the quoted text,
  // which the replacement below counts on.
  if (decimal_mark == ',' && !text.empty() && text != "NA") {
    const std::optional<std::string> pointed = with_point(text);
    if (!pointed) return {std::nullopt, quoted(text) + " is not a number (the decimal mark is ',')"};
    Conversion<Value> conversion = convert_value<Value>(*pointed, '.');
    // Puts the field as written, "1,x", in place of the "1.x" that the inner call quoted.
    if (!conversion.value) conversion.problem = quoted(text) + conversion.problem.substr(quoted(*pointed).size());
    return conversion;
  }
  if (text.empty()) return {std::nullopt, "an empty field, a missing value"};
  if (text == "NA") return {std::nullopt, "'NA' is a missing value"};
  std::string_view digits = text;
  // from_chars takes a minus sign only.
  if (digits.front() == '+') digits.remove_prefix(1);
  // Without the last test "+-1" would pass as -1, since the plus is already gone.
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && text.front() == '+')) {
    return {std::nullopt, quoted(text) + " is not a number"};
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return {std::nullopt, quoted(text) + " is out of range"};
  // The whole field must be used up: "1.2.3" stops at the second point and is refused.
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return {std::nullopt, quoted(text) + " is not a number"};
  }
  const auto stored = static_cast<Value>(value);
  // 1e39 is finite as a double but infinite as a float, so it is refused; a written "inf" passes.
  if (std::isfinite(value) && !std::isfinite(stored)) {
    return {std::nullopt, quoted(text) + " is beyond the range of single precision"};
  }
  return {stored, {}};
}

template Conversion<float> convert_value(std::string_view, char);
template Conversion<double> convert_value(std::string_view, char);

bool is_number(std::string_view text, char decimal_mark) {
  if (decimal_mark == ',' && text != "NA") {
    const std::optional<std::string> pointed = with_point(text);
    return pointed && is_number(*pointed, '.');
  }
  if (text == "NA") return true;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  // For a number out of range `end` still stands after its last character, so the test of the
  // whole field holds for it too.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && text.front() != '+' && end == text.data() + text.size() &&
         (error == std::errc{} || error == std::errc::result_out_of_range);
}

}  // namespace io
