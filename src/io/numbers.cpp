#include "io/numbers.h"

#include <algorithm>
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

// Whether a decimal number (digits with an optional point and exponent,
// as from_chars has taken it) is below 1 in size: its first digit that is
// not 0 stands after the point once the exponent has moved it.
bool below_one(std::string_view number) {
  if (!number.empty() && number.front() == '-') number.remove_prefix(1);
  const std::size_t exponent_at = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent_at);
  long long exponent = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view text = number.substr(exponent_at + 1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // Saturated: an exponent of any length says below or above 1 alike.
    constexpr long long most = 1'000'000'000;
    for (const char digit : text) exponent = std::min(most, exponent * 10 + (digit - '0'));
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return true;
  // The power of ten of the first digit that is not 0.
  const long long place = first < point ? static_cast<long long>(point - first) - 1
                                        : -static_cast<long long>(first - point);
  return place + exponent < 0;
}

}  // namespace

template <class Value>
Conversion<Value> convert_value(std::string_view text, char decimal_mark) {
  if (decimal_mark == ',' && !text.empty() && text != "NA") {
    const std::optional<std::string> pointed = with_point(text);
    if (!pointed) return {std::nullopt, quoted(text) + " is not a number (the decimal mark is ',')"};
    Conversion<Value> conversion = convert_value<Value>(*pointed, '.');
    if (!conversion.value) conversion.problem = quoted(text) + conversion.problem.substr(quoted(*pointed).size());
    return conversion;
  }
  if (const std::optional<double> plain = plain_decimal(text)) return {static_cast<Value>(*plain), {}};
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
  if (error == std::errc::result_out_of_range && end == digits.data() + digits.size() && below_one(digits)) {
    // Too small for the smallest double: the nearest double is 0, as
    // R, numpy and pandas read it.
    return {static_cast<Value>(digits.front() == '-' ? -0.0 : 0.0), {}};
  }
  if (error == std::errc::result_out_of_range) return {std::nullopt, quoted(text) + " is out of range"};
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return {std::nullopt, quoted(text) + " is not a number"};
  }
  const auto stored = static_cast<Value>(value);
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
