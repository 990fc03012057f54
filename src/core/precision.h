#pragma once
// The two precisions of the cells: single, as upgma stores them, or
// double, as SciPy and R store them; and the rule that chooses one when the
// caller names none.

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

#include "core/number_text.h"

namespace core {

enum class Precision { single, double_ };

// The precision of a run: the one asked for, else the data's own. Values
// that are single already (upgma's dat file, whose REAL values upgma reads
// as floats, or a float32 array) are clustered in single, so that they give
// upgma's tree; every other value in double, so that it gives SciPy's and
// R's.
constexpr Precision run_precision(std::optional<Precision> asked, bool data_are_single) {
  if (asked) return *asked;
  return data_are_single ? Precision::single : Precision::double_;
}

// The precision of cells of type `Value`: float for single, double for double.
template <class Value>
constexpr Precision precision_of = std::is_same_v<Value, float> ? Precision::single : Precision::double_;

// Whether `value` is written as a float in a run of `precision`: in single
// precision every value but one that a float cannot hold, such as a height
// c - s of similarities far below c, which keeps its double.
inline bool written_as_float(double value, Precision precision) {
  return precision == Precision::single &&
         (std::isfinite(static_cast<float>(value)) || !std::isfinite(value));
}

// A value rounded to `precision`, held in a double.
inline double stored_value(double value, Precision precision) {
  return precision == Precision::single ? static_cast<double>(static_cast<float>(value)) : value;
}

// A value rounded to `precision` (see written_as_float), in the shortest
// text that reads back to it in that precision: at most 9 significant
// digits in single, 17 in double.
inline std::string shortest_text(double value, Precision precision) {
  return written_as_float(value, precision) ? shortest_text(static_cast<float>(value)) : shortest_text(value);
}
inline std::string shortest_fixed(double value, Precision precision) {
  return written_as_float(value, precision) ? shortest_fixed(static_cast<float>(value)) : shortest_fixed(value);
}

}  // namespace core
