#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/matrix_input.h is internal to the readers: include io/proximity_input.h"
#endif
// What a reader of a matrix file gives: the square matrix the core clusters
// and, when the file names its things, their labels with their places.

#include <string>
#include <string_view>
#include <vector>

#include "core/proximity_matrix.h"
#include "io/text_source.h"

namespace io {

struct FileLabel {
  std::string text;
  Place place;
};

// The cells are of the precision the core is to store, float or double.
template <class Value>
struct MatrixInput {
  core::BasicProximityMatrix<Value> matrix;
  std::vector<FileLabel> labels;  // empty, or things 1 to N with entry 0 unused
};

// Longest field or name a reader takes: a label file's longest line.
inline constexpr std::size_t longest_field = 64 * 1024;

// A run of characters other than blanks and line ends, and where it begins.
struct Word {
  std::string text;
  Place place;
};

// The word at the reading place, which must not be a blank or a line end.
// Fails for a word longer than `longest_field`.
Word take_word(TextSource& source);

// The word's value, or a failure at its place.
template <class Value>
Value value_of(const TextSource& source, const Word& word, char decimal_mark = '.');

// "1 field", "4 fields".
std::string count_text(std::size_t count, std::string_view noun);

// A data set (from 1) beyond the `held` data sets of the file.
ReadError no_such_data_set(const std::string& path, std::size_t held, std::size_t asked);

// At least two things; fails at `place` otherwise.
void check_count(const TextSource& source, Place place, std::size_t count);

// The matrix of `count` things from its rows of `count` values, row by row.
template <class Value>
core::BasicProximityMatrix<Value> square_matrix(const std::vector<Value>& values, std::size_t count);

}  // namespace io
