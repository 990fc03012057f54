#pragma once
// Numbers as the tree outputs write them: without exponents, locale-free.

#include <string>

namespace core {

// The fewest fixed-point digits that read back to the same float; no
// exponent, no negative zero.
std::string shortest_fixed(float value);

// The fewest fixed-point digits that read back to the same double; no
// exponent, no negative zero.
std::string shortest_fixed(double value);

// The shortest text, fixed or with an exponent, that reads back to the same
// float, as numpy and R read numbers; no negative zero.
std::string shortest_text(float value);

// The same for a double.
std::string shortest_text(double value);

// `decimals` digits after the point, rounded; no negative zero.
std::string fixed(double value, int decimals);

}  // namespace core
