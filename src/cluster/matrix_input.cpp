#include "cluster/matrix_input.h"

#include "records/records.h"

namespace cluster {

void read_proximity_matrix(WorkingStorage& storage, int unit) {
  const int n = storage.group_count;
  for (int r = 1; r <= n; ++r) {
    records::begin_read(records::unit(unit), nullptr);
    for (int c = 1; c <= n; ++c) records::read_item(storage.proximity[r][c]);
    records::end_read();
  }
}

}  // namespace cluster
