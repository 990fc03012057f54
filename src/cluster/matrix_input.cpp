/*
 * Loads the matrix one row per read statement; the null layout makes each read free-form, without
 * fixed columns.
 */
#include "cluster/matrix_input.h"

#include "records/records.h"

namespace cluster {

void read_proximity_matrix(records::RecordLayer& layer, core::ProximityMatrix& matrix, int unit) {
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    layer.begin_read(records::unit(unit), nullptr);
    layer.read_items(matrix.row(r));
    layer.end_read();
  }
}

}  // namespace cluster
