#pragma once
// A clustering as the module keeps it: the tree of the merges and the
// scale of its heights, made by the core from the caller's array.

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_input.h"
#include "core/agglomeration.h"
#include "core/merge_step.h"
#include "core/merge_tree.h"
#include "core/precision.h"
#include "core/tie_rule.h"

namespace upgma_python {

// Proximities that cannot be clustered as asked; Python sees a ValueError.
class ClusteringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Settings {
  core::DataKind kind;
  core::Limits limits;
  std::optional<double> self_similarity;  // similarities only; none: the default
  unsigned threads = 0;                    // 0: as many as pay
  core::Precision precision = core::Precision::single;  // of the cells
  core::TieRule tie_rule = core::TieRule::last;
};

class Clustering {
 public:
  Clustering(core::MergeTree tree, core::HeightScale scale, core::Precision precision,
             std::vector<std::string> warnings = {}, std::vector<core::JoinedGroup> joined = {})
      : tree_(std::move(tree)),
        scale_(scale),
        precision_(precision),
        warnings_(std::move(warnings)),
        joined_(std::move(joined)) {}

  const core::MergeTree& tree() const { return tree_; }
  // The groups the tie rule `group` joined from three or more parts.
  const std::vector<core::JoinedGroup>& joined() const { return joined_; }
  const core::HeightScale& scale() const { return scale_; }

  // Throws ClusteringError when a height of the tree is not a finite
  // number, which neither a linkage matrix nor a Newick text can hold.
  void refuse_heights_not_finite() const;
  core::Precision precision() const { return precision_; }
  // What the matrix showed before the merges (core::matrix_warnings), each
  // to follow "X ".
  const std::vector<std::string>& warnings() const { return warnings_; }

  // The merge value that first joins each pair of things, in SciPy's
  // condensed order; n(n - 1)/2 values of the precision of the cells.
  template <class Value>
  void write_cophenetic(Value* out) const;

  // Pearson's r between the cells of `source` above the diagonal and the
  // cophenetic values; none when either does not vary. `source` is read
  // again, as `cluster` read it.
  std::optional<double> cophenetic_correlation(const ArrayView& source) const;

 private:
  core::MergeTree tree_;
  core::HeightScale scale_;
  core::Precision precision_;
  std::vector<std::string> warnings_;
  std::vector<core::JoinedGroup> joined_;
};

// The merges' watch stopped them.
struct MergesStopped {};

// Converts the view once into the core's proximity matrix, of floats or
// doubles as the settings ask, and makes the merges on it. Throws
// ClusteringError for a value off the diagonal that is not a finite number
// in that precision when there are no limits, and for a merge that finds
// no pair within the legacy limits; throws MergesStopped when `watch`
// (told of the merges as they go) stops them.
Clustering cluster(const ArrayView& view, const Settings& settings, const core::MergeWatch& watch = {});

// The same on the caller's own condensed cells (float32 in single
// precision, float64 in double), count(count - 1)/2 of them in a row,
// which the merges use as their working storage: none when a cell is not a
// finite number (the cells are then left as they are, for cluster() to
// read). Throws MergesStopped when `watch` stops the merges (the cells
// then hold nothing a caller can use).
template <class Value>
std::optional<Clustering> cluster_in_place(std::span<Value> cells, std::size_t count, const Settings& settings,
                                           const core::MergeWatch& watch = {});

}  // namespace upgma_python
