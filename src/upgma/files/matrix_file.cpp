#include "upgma/files/matrix_file.h"

#include <algorithm>

namespace files {

void read_matrix_rows(records::RecordLayer& layer, int unit, core::ProximityMatrix& matrix) {
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    // A row that a slash ends early leaves 0 in the cells it does not give.
    const std::span<float> row = matrix.row(r);
    std::fill(row.begin(), row.end(), 0.0f);
    layer.begin_read(records::unit(unit), nullptr);
    layer.read_items(matrix.row(r));
    layer.end_read();
  }
}

}  // namespace files
