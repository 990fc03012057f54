#pragma once
// The proximity matrix file, MATRIX.DAT, as a front end reads it: N rows of
// N values in free-form numbers, each row beginning on a line of its own and
// running on over as many lines as it needs; values after the N-th of a row
// are ignored. A last line without its line end is read, where upgma finds
// the end of the file before it.

#include <cstddef>
#include <optional>
#include <string>

#include "core/proximity_matrix.h"
#include "io/input_text.h"
#include "io/read_error.h"

namespace io {

// The name upgma reads its matrix from: a file of that name is in its notation.
inline constexpr const char* dat_matrix_name = "MATRIX.DAT";

// Reads a matrix file in the free-form notation of MATRIX.DAT, read-only, through the same
// free-form reader as upgma (hence the same values, bit for bit). Without `count`, N is the
// number of lines that hold values (each row on a line of its own). Throws ReadError.
// With cells of type double each value is read by the same grammar and
// correctly rounded to double instead, as no run of upgma reads it.
template <class Value = float>
core::BasicProximityMatrix<Value> read_matrix_file(InputText& input, std::optional<std::size_t> count = std::nullopt);
// The same, of the file at `path` ("-": standard input), read once.
template <class Value = float>
core::BasicProximityMatrix<Value> read_matrix_file(const std::string& path,
                                                   std::optional<std::size_t> count = std::nullopt);

}  // namespace io
