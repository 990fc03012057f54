/*
 * Fills a proximity matrix row by row; the null layout makes each row's read a free-form one.
 */
#include "upgma/files/matrix_file.h"

namespace files {

void read_matrix_rows(records::RecordLayer& layer, int unit, core::ProximityMatrix& matrix) {
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    layer.begin_read(records::unit(unit), nullptr);
    layer.read_items(matrix.row(r));
    layer.end_read();
  }
}

}  // namespace files
