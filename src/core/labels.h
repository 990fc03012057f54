#pragma once
// Labels of the things, indexed by thing number from 1 (entry 0 unused).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

using Labels = std::vector<std::string>;

// The thing numbers themselves: "1" to "N".
Labels thing_numbers(std::size_t count);

// What makes a label unfit for the XML of a picture and the rows of a
// tab-separated table, as "is empty" or "holds a control character"; empty
// for a fit label.
std::string label_fault(std::string_view label);

// The first two things, earlier one first, that share a label.
std::optional<std::pair<int, int>> repeated_label(const Labels& labels);

}  // namespace core
