#pragma once
// The two precisions of the cells: single, as upgma stores them (and the
// default of every front end), or double, as SciPy and R store them.

#include <string>

#include "core/number_text.h"

namespace core {

enum class Precision { single, double_ };

// A value as stored in `precision` (a float held in a double when
// single), in the shortest text that reads back to it in that precision.
// A value rounded to `precision`, held in a double.
inline double stored_value(double value, Precision precision) {
  return precision == Precision::single ? static_cast<double>(static_cast<float>(value)) : value;
}

inline std::string shortest_text(double value, Precision precision) {
  return precision == Precision::single ? shortest_text(static_cast<float>(value)) : shortest_text(value);
}
inline std::string shortest_fixed(double value, Precision precision) {
  return precision == Precision::single ? shortest_fixed(static_cast<float>(value)) : shortest_fixed(value);
}

}  // namespace core
