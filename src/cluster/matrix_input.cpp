#include "cluster/matrix_input.h"

#include "records/records.h"

namespace cluster {

void read_proximity_matrix(WorkingStorage& storage, int unit) {
  const int n = storage.group_count;
  for (int r = 1; r <= n; ++r) {
    records::begin_read(records::unit(unit), nullptr);
    records::read_items(std::span<float>(&storage.proximity[r][1], static_cast<std::size_t>(n)));
    records::end_read();
  }
}

}  // namespace cluster
