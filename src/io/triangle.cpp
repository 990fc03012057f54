#include "io/triangle.h"

#include "io/input_text.h"

namespace io {
namespace {

// Whether the square of `count` things fits in memory_to_hold(): a stream
// of ever longer lines that never ends is refused there, not when the
// memory runs out.
template <class Value>
bool square_can_be_held(std::size_t count) {
  return count <= memory_to_hold() / sizeof(Value) / count;
}

// The values on the rest of the line and where the line began; the line
// end is taken.
template <class Value>
std::vector<Value> values_on_line(TextSource& source) {
  std::vector<Value> values;
  for (source.skip_blanks(); source.peek() != '\n'; source.skip_blanks()) {
    const Word word = take_word(source);
    values.push_back(value_of<Value>(source, word));
  }
  source.take();
  return values;
}

template <class Value>
core::BasicProximityMatrix<Value> matrix_of(const std::vector<Value>& cells, std::size_t count, bool with_diagonal) {
  core::BasicProximityMatrix<Value> matrix(count);
  std::size_t k = 0;
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = 1; c < r; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = cells[k];
    if (with_diagonal) matrix.at(r, r) = cells[k++];
  }
  return matrix;
}

}  // namespace

template <class Value>
MatrixInput<Value> read_triangle(TextSource& source, bool with_diagonal) {
  std::vector<Value> cells;
  std::size_t lines = 0;
  Place last;
  for (;;) {
    source.skip_blanks();
    if (source.at_end()) break;
    if (source.peek() == '\n') {
      source.take();
      continue;
    }
    const Place start = source.place();
    if (!square_can_be_held<Value>(with_diagonal ? lines + 1 : lines + 2)) {
      source.fail(start, matrix_beyond_memory("more than " + count_text(lines, "line")));
    }
    const std::vector<Value> values = values_on_line<Value>(source);
    ++lines;
    if (values.size() != lines) {
      source.fail(start, "the line holds " + count_text(values.size(), "value") + ": line " + std::to_string(lines) +
                             " of a triangle holds " + std::to_string(lines));
    }
    cells.insert(cells.end(), values.begin(), values.end());
    last = start;
  }
  if (lines == 0) source.fail({}, "the file holds no values");
  const std::size_t count = with_diagonal ? lines : lines + 1;
  check_count(source, last, count);
  return {matrix_of(cells, count, with_diagonal), {}};
}

template MatrixInput<float> read_triangle(TextSource&, bool);
template MatrixInput<double> read_triangle(TextSource&, bool);

}  // namespace io
