#include "cluster/matrix_input.h"

#include "records/records.h"

namespace cluster {

void read_proximity_matrix(core::ProximityMatrix& matrix, int unit) {
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    records::begin_read(records::unit(unit), nullptr);
    records::read_items(matrix.row(r));
    records::end_read();
  }
}

}  // namespace cluster
