#include "tree/clustering.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "cluster/matrix_input.h"
#include "cluster/working_storage.h"
#include "records/units.h"
#include "tree/errors.h"
#include "tree/record_statements.h"

namespace tree {
namespace {

constexpr int matrix_unit = 3;

class KeptMerges final : public cluster::MergeSink {
 public:
  void merged(const cluster::MergeStep& step) override { steps.push_back(step); }
  std::vector<cluster::MergeStep> steps;
};

ProximityMatrix copy_of(const cluster::WorkingStorage& storage) {
  ProximityMatrix matrix(storage.group_count);
  for (int r = 1; r <= storage.group_count; ++r) {
    for (int c = 1; c <= storage.group_count; ++c) matrix.at(r, c) = storage.proximity[r][c];
  }
  return matrix;
}

}  // namespace

Clustering cluster_matrix(const std::string& path, int count, cluster::DataKind kind) {
  // The record layer's open would create a missing file empty.
  if (!std::filesystem::exists(path)) throw DataError{path + ": no such file"};
  // The storage starts out zero, as a run's does: cells that a row's read
  // leaves without a value stay zero.
  auto storage = std::make_unique<cluster::WorkingStorage>();
  storage->group_count = count;
  std::string failure = run_record_statements(path, [&] {
    records::open_unit(matrix_unit, path);
    cluster::read_proximity_matrix(*storage, matrix_unit);
    records::close_unit(matrix_unit);
  });
  if (!failure.empty()) throw DataError{failure};

  Clustering clustering{copy_of(*storage), {}};
  cluster::set_up_groups(*storage);
  KeptMerges kept;
  if (std::int32_t stuck = cluster::run_merge_loop(*storage, kind, kept); stuck != 0) {
    throw DataError{path + ": merge " + std::to_string(stuck) +
                    " finds no pair of groups to join within the proximity limits"};
  }
  for (const cluster::MergeStep& step : kept.steps) {
    if (!std::isfinite(step.merge_value)) {
      throw DataError{path + ": merge " + std::to_string(step.merge_number) +
                      " joins at a value that is not a finite number"};
    }
  }
  clustering.merges = std::move(kept.steps);
  return clustering;
}

}  // namespace tree
