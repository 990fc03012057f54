/*
 * Turns merges given by group labels into rows that name clusters by SciPy's numbers. One table,
 * from label to current cluster, is carried through the steps, so they must come in merge order;
 * each step is checked against it before its row is written.
 */
#include "core/linkage.h"

#include <stdexcept>

namespace core {

std::vector<LinkageRow> scipy_linkage(std::span<const MergeStep> steps, int count, const HeightScale& scale) {
  if (count < 2 || steps.size() != static_cast<std::size_t>(count - 1)) {
    throw std::invalid_argument("a run of N things has N - 1 merges");
  }
  // The cluster that stands for each live group, by its label; -1 once the
  // group has been absorbed.
  std::vector<long> cluster_of(static_cast<std::size_t>(count) + 1);
  for (int label = 1; label <= count; ++label) cluster_of[static_cast<std::size_t>(label)] = label - 1;
  auto live_cluster = [&](std::int32_t label) {
    if (label < 1 || label > count || cluster_of[static_cast<std::size_t>(label)] < 0) {
      throw std::invalid_argument("a merge of a label that names no group");
    }
    return cluster_of[static_cast<std::size_t>(label)];
  };
  std::vector<LinkageRow> rows;
  rows.reserve(steps.size());
  for (std::size_t m = 0; m < steps.size(); ++m) {
    const MergeStep& step = steps[m];
    const long keep = live_cluster(step.keep_label);
    const long drop = live_cluster(step.drop_label);
    // Live labels stand for distinct clusters, so equal clusters mean that the step names one
    // label twice.
    if (keep == drop) throw std::invalid_argument("a merge of a group with itself");
    rows.push_back({static_cast<double>(keep), static_cast<double>(drop), scale.height_of(step.merge_value),
                    static_cast<double>(step.new_size)});
    // m counts from 0 here: with 4 things the first merge makes cluster 4 and the second cluster
    // 5. The kept label carries the new cluster on.
    cluster_of[static_cast<std::size_t>(step.keep_label)] = count + static_cast<long>(m);
    cluster_of[static_cast<std::size_t>(step.drop_label)] = -1;
  }
  return rows;
}

}  // namespace core
