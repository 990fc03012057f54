#pragma once
// The two kinds of proximity data, and the answer that names them.

#include <string_view>

namespace core {

enum class DataKind { similarity, dissimilarity };

// Dissimilarity data when the answer begins with exactly "DIS" or "dis";
// every other answer ("SIM", "Dis", " DIS", an empty one) means similarity
// data.
constexpr DataKind data_kind_of(std::string_view answer) {
  const std::string_view first_three = answer.substr(0, 3);
  return first_three == "DIS" || first_three == "dis" ? DataKind::dissimilarity : DataKind::similarity;
}

}  // namespace core
