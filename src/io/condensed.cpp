#include "io/condensed.h"

#include "core/pair_count.h"

namespace io {
namespace {

std::string nearest_counts(std::size_t values) {
  std::size_t n = 2;
  while ((n + 1) * n / 2 <= values) ++n;
  return std::to_string(n * (n - 1) / 2) + " for " + std::to_string(n) + " things or " +
         std::to_string((n + 1) * n / 2) + " for " + std::to_string(n + 1);
}

// The most values whose matrix can be held: its N x N cells, about twice
// the values, in memory_to_hold(). A stream that never ends (a pipe from
// `yes`) is refused there, not when the memory runs out.
template <class Value>
std::size_t most_values() {
  return memory_to_hold() / sizeof(Value) / 2;
}

}  // namespace

template <class Value>
CondensedCells<Value> read_condensed_cells(TextSource& source) {
  std::vector<Value> values;
  const std::size_t most = most_values<Value>();
  Place last;
  while (!source.at_end()) {
    source.skip_blanks();
    if (source.peek() == '\n') {
      source.take();
      continue;
    }
    const Word word = take_word(source);
    if (values.size() == most) {
      source.fail(word.place, matrix_beyond_memory("more than " + count_text(most, "value")));
    }
    values.push_back(value_of<Value>(source, word));
    last = word.place;
  }
  if (values.empty()) source.fail({}, "the file holds no values");
  const std::size_t count = core::count_of_pairs(values.size());
  if (count == 0) {
    source.fail(last, "the file holds " + count_text(values.size(), "value") +
                          ": a condensed matrix of n things holds n(n - 1)/2, as " + nearest_counts(values.size()));
  }
  check_count(source, last, count);
  return {count, std::move(values)};
}

template <class Value>
core::BasicProximityMatrix<Value> square_of(const CondensedCells<Value>& condensed) {
  const std::size_t n = condensed.count;
  core::BasicProximityMatrix<Value> matrix(n);
  std::size_t k = 0;
  for (std::size_t r = 1; r < n; ++r) {
    for (std::size_t c = r + 1; c <= n; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = condensed.cells[k];
  }
  return matrix;
}

template <class Value>
MatrixInput<Value> read_condensed(TextSource& source) {
  return {square_of(read_condensed_cells<Value>(source)), {}};
}

template CondensedCells<float> read_condensed_cells(TextSource&);
template CondensedCells<double> read_condensed_cells(TextSource&);
template core::ProximityMatrix square_of(const CondensedCells<float>&);
template core::DoubleProximityMatrix square_of(const CondensedCells<double>&);
template MatrixInput<float> read_condensed(TextSource&);
template MatrixInput<double> read_condensed(TextSource&);

}  // namespace io
