#pragma once
// The size-weighted average of several proximities, as the group rule
// joins several groups at once: sum(w_i * d_i) / sum(w_i), evaluated in
// double and rounded once to the stored precision. The terms are summed in
// increasing order of their values, so the result depends on the
// proximities and weights alone, never on the order they are given in.
// Of two terms the sum is that of WeightedAverage (addition commutes), so
// a join of two groups stores what a pairwise merge stores.

#include <algorithm>
#include <cstddef>
#include <span>

namespace core {

struct WeightedTerm {
  double weight;  // a size, or a product of two sizes: an integer held exactly
  double value;   // a stored proximity, exact in double
};

// `terms` (at least one) are reordered. Equal proximities average to
// themselves exactly, as WeightedAverage keeps two equal cells equal; zeros
// are summed, so that a +0 among -0s gives +0 whatever their order.
template <class Value>  // the cells' type: float or double
Value group_average(std::span<WeightedTerm> terms) {
  const double first = terms.front().value;
  const bool all_equal =
      std::all_of(terms.begin(), terms.end(), [&](const WeightedTerm& t) { return t.value == first; });
  if (all_equal && first != 0) return static_cast<Value>(first);
  double total = 0;
  for (WeightedTerm& t : terms) {
    total += t.weight;  // integers: exact in any order
    t.value *= t.weight;
  }
  std::sort(terms.begin(), terms.end(), [](const WeightedTerm& a, const WeightedTerm& b) { return a.value < b.value; });
  double sum = terms.front().value;
  for (std::size_t i = 1; i < terms.size(); ++i) sum += terms[i].value;
  return static_cast<Value>(sum / total);
}

}  // namespace core
