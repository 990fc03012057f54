#pragma once
// The proximity matrix file, MATRIX.DAT: N rows of N values in free-form
// numbers, each row beginning on a line of its own and running on over as
// many lines as it needs; values after the N-th of a row are ignored.

#include <cstddef>
#include <optional>
#include <string>

#include "core/proximity_matrix.h"
#include "files/read_error.h"
#include "records/record_layer.h"

namespace files {

inline constexpr const char* matrix_file_name = "MATRIX.DAT";

// upgma's way: one free-form read statement per row on `unit`, N values
// each, N being the matrix's count. Cells that a row's read leaves without
// a value keep their content.
void read_matrix_rows(records::RecordLayer& layer, int unit, core::ProximityMatrix& matrix);

// Reads a matrix file in the free-form notation of MATRIX.DAT, read-only, through the same
// free-form reader as upgma (hence the same values, bit for bit). Without `count`, N is the
// number of lines that hold values (each row on a line of its own). Throws ReadError.
core::ProximityMatrix read_matrix_file(const std::string& path, std::optional<std::size_t> count = std::nullopt);

}  // namespace files
