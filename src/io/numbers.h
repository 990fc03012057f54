#pragma once
// A value of a matrix file as text: a decimal number with an optional sign
// and exponent, or an infinity or NaN as R, pandas and numpy write them.
//
// The text becomes the nearest double; in single precision that double
// then becomes the nearest float, the precision the core stores: what R and numpy hold after reading the
// same text, and what the Python and R modules make of it. Near the middle
// of two floats this may part from upgma's own reader of MATRIX.DAT, which
// the dat format keeps. In double precision the nearest double is the
// value.

#include <optional>
#include <string>
#include <string_view>

namespace io {

template <class Value>  // float or double
struct Conversion {
  std::optional<Value> value;
  std::string problem;  // when there is no value: why, as "'NA' is a missing value"
};

// `decimal_mark`: '.', or ',' as R's write.csv2 writes numbers.
template <class Value>
Conversion<Value> convert_value(std::string_view text, char decimal_mark = '.');

// Whether the text is written as a number, whether or not it has a value
// (1e400 is written as one), or is R's NA: a field that names nothing.
bool is_number(std::string_view text, char decimal_mark = '.');

}  // namespace io
