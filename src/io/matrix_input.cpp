/*
 * Turns the text of matrix files into values and squares for their readers. A reader takes a word,
 * converts it with the decimal mark of its file, and hands the gathered values over as one flat
 * row-by-row run to be copied into the core's matrix. Faults in a word are reported at the place
 * where it begins.
 */
#include "io/matrix_input.h"

#include <algorithm>

#include "io/numbers.h"

namespace io {

Word take_word(TextSource& source) {
  Word word{{}, source.place()};
  while (source.peek() != '\n' && !is_blank(source.peek())) {
    // Checked before the next character is taken, so a word of exactly longest_field bytes passes
    // and a longer one is never held whole.
    if (word.text.size() == longest_field) {
      source.fail(word.place, "a field longer than " + std::to_string(longest_field) + " bytes");
    }
    word.text += source.take();
  }
  return word;
}

template <class Value>
Value value_of(const TextSource& source, const Word& word, char decimal_mark) {
  const Conversion<Value> conversion = convert_value<Value>(word.text, decimal_mark);
  if (!conversion.value) source.fail(word.place, conversion.problem);
  return *conversion.value;
}

std::string count_text(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

ReadError no_such_data_set(const std::string& path, std::size_t held, std::size_t asked) {
  ReadError error = read_error_at(path, 0, 0,
                                  "has no data set " + std::to_string(asked) + " (it holds " + std::to_string(held) + ")");
  // The number also goes into the error itself, so that a caller need not pick it out of the
  // message.
  error.data_sets = held;
  return error;
}

void check_count(const TextSource& source, Place place, std::size_t count) {
  if (count < 2) source.fail(place, "a matrix of " + count_text(count, "thing") + ": clustering needs at least 2");
}

template <class Value>
core::BasicProximityMatrix<Value> square_matrix(const std::vector<Value>& values, std::size_t count) {
  core::BasicProximityMatrix<Value> matrix(count);
  for (std::size_t r = 1; r <= count; ++r) {
    // The matrix counts rows from 1 and the values from 0: with 3 things, row 2 begins at
    // values[3]. The run must hold count * count values.
    const auto row = values.begin() + static_cast<std::ptrdiff_t>((r - 1) * count);
    std::copy(row, row + static_cast<std::ptrdiff_t>(count), matrix.row(r).begin());
  }
  return matrix;
}

template float value_of(const TextSource&, const Word&, char);
template double value_of(const TextSource&, const Word&, char);
template core::ProximityMatrix square_matrix(const std::vector<float>&, std::size_t);
template core::DoubleProximityMatrix square_matrix(const std::vector<double>&, std::size_t);

}  // namespace io
