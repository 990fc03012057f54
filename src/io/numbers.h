#pragma once
// A value of a matrix file as text: a decimal number with an optional sign
// and exponent, or an infinity or NaN as R, pandas and numpy write them.
//
// The text becomes the nearest double, then that double the nearest float,
// the precision the core stores: what R and numpy hold after reading the
// same text, and what the Python and R modules make of it. Where the two
// roundings part from a single rounding to float (the double falls exactly
// halfway between two floats, which takes more than 17 significant
// digits), the value agrees with upgma's own reader of MATRIX.DAT, which
// rounds to double first as well.

#include <optional>
#include <string>
#include <string_view>

namespace tree::input {

struct Conversion {
  std::optional<float> value;
  std::string problem;  // when there is no value: why, as "'NA' is a missing value"
};

Conversion convert_value(std::string_view text);

// Whether the text is written as a number, whether or not it has a value
// (1e400 is written as one), or is R's NA: a field that names nothing.
bool is_number(std::string_view text);

}  // namespace tree::input
