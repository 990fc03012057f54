#include "tree/clustering.h"

#include <cmath>
#include <filesystem>

#include "cluster/matrix_input.h"
#include "records/record_layer.h"
#include "tree/errors.h"

namespace tree {
namespace {

constexpr int matrix_unit = 3;

}  // namespace

Clustering cluster_matrix(const std::string& path, int count, core::DataKind kind) {
  // The record layer's open would create a missing file empty.
  if (!std::filesystem::exists(path)) throw DataError{path + ": no such file"};
  // Cells that a row's read leaves without a value stay zero, as in a run.
  core::ProximityMatrix matrix(static_cast<std::size_t>(count));
  records::RecordLayer layer;
  try {
    layer.open_unit(matrix_unit, path);
    cluster::read_proximity_matrix(layer, matrix, matrix_unit);
    layer.close_unit(matrix_unit);
  } catch (const records::StatementFailed&) {
    throw DataError{path + ": " + layer.failure()->message};
  }

  core::ProximityMatrix merged = matrix;
  core::MergeRun run = core::run_merge_loop(merged, kind, core::Limits::legacy);
  if (run.stuck_merge != 0) {
    throw DataError{path + ": merge " + std::to_string(run.stuck_merge) +
                    " finds no pair of groups to join within the proximity limits"};
  }
  for (const core::MergeStep& step : run.steps) {
    if (!std::isfinite(step.merge_value)) {
      throw DataError{path + ": merge " + std::to_string(step.merge_number) +
                      " joins at a value that is not a finite number"};
    }
  }
  return Clustering{std::move(matrix), std::move(run.steps)};
}

}  // namespace tree
