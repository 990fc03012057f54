#include "tree/clustering.h"

#include <cmath>

#include "files/matrix_file.h"
#include "tree/errors.h"

namespace tree {

Clustering cluster_matrix(const std::string& path, int count, core::DataKind kind) {
  core::ProximityMatrix matrix;
  try {
    matrix = files::read_matrix_file(path, static_cast<std::size_t>(count));
  } catch (const files::ReadError& error) {
    throw DataError{error.what()};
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
