#pragma once
// Labels of the things, indexed by thing number from 1 (entry 0 unused).

#include <cstddef>
#include <string>
#include <vector>

namespace core {

using Labels = std::vector<std::string>;

// The thing numbers themselves: "1" to "N".
Labels thing_numbers(std::size_t count);

}  // namespace core
