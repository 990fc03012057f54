#pragma once
// The tree of a clustering: things 1 to N are its leaves, merge m is its
// node N + m with the keep group's node on the left and the drop group's on
// the right, and the leaves stand in the leaf order of the run, in which
// every node's leaves take consecutive positions.

#include <optional>
#include <span>
#include <vector>

#include "core/data_kind.h"
#include "core/merge_step.h"
#include "core/proximity_matrix.h"

namespace core {

class MergeTree {
 public:
  // `merges` are the N - 1 steps of a run of N things, merge 1 first.
  // Throws std::invalid_argument when they are not the steps of a run.
  MergeTree(int count, std::vector<MergeStep> merges);

  int count() const { return count_; }
  int merge_count() const { return count_ - 1; }
  int root() const { return 2 * count_ - 1; }
  bool is_leaf(int node) const { return node <= count_; }
  int node_of_merge(int merge) const { return count_ + merge; }
  int merge_of_node(int node) const { return node - count_; }

  const MergeStep& merge(int merge) const { return merges_[static_cast<std::size_t>(merge - 1)]; }
  const std::vector<MergeStep>& merges() const { return merges_; }
  int left(int node) const { return nodes_[static_cast<std::size_t>(node)].left; }
  int right(int node) const { return nodes_[static_cast<std::size_t>(node)].right; }

  // Leaf order: position 1 to N -> thing, and back.
  int thing_at(int position) const { return thing_at_[static_cast<std::size_t>(position)]; }
  int position_of(int thing) const { return position_of_[static_cast<std::size_t>(thing)]; }
  // The positions a node's leaves take.
  int first_position(int node) const { return nodes_[static_cast<std::size_t>(node)].first; }
  int last_position(int node) const { return nodes_[static_cast<std::size_t>(node)].last; }

 private:
  struct Node {
    int left = 0;
    int right = 0;
    int first = 0;
    int last = 0;
  };

  int count_;
  std::vector<MergeStep> merges_;
  std::vector<Node> nodes_;  // 1 to 2N - 1
  std::vector<int> thing_at_;
  std::vector<int> position_of_;
};

// Heights of the nodes: leaves stand at 0, a merge at its value for
// dissimilarities and at C minus its value for similarities, with C the
// similarity of a thing to itself.
class HeightScale {
 public:
  HeightScale(DataKind kind, double self) : kind_(kind), self_(self) {}
  DataKind kind() const { return kind_; }
  double self() const { return self_; }
  double height_of(double value) const { return height_at_value(value); }
  double height_at_value(double value) const {
    return kind_ == DataKind::dissimilarity ? value : self_ - value;
  }
  double height(const MergeTree& tree, int node) const {
    return tree.is_leaf(node) ? 0.0 : height_of(tree.merge(tree.merge_of_node(node)).merge_value);
  }

 private:
  DataKind kind_;
  double self_;  // in the precision of the cells
};

// The first merge whose height on `scale` is not a finite number (a merge
// value, or a similarity of a thing to itself, that is NaN or infinite, as
// the legacy rules let through); 0 when every height is one. A tree with
// such a height can be neither drawn nor written with branch lengths.
int first_merge_without_finite_height(const std::vector<MergeStep>& merges, const HeightScale& scale);

// The similarity of a thing to itself when none is given: 1, unless a
// similarity off the diagonal exceeds it, then the largest one.
template <class Value>
Value default_self_similarity(const BasicProximityMatrix<Value>& matrix);

// The scale of a run: heights are merge values for dissimilarities, and
// `self` (or the default) minus the merge value for similarities. `self`
// is stored in the precision of the cells.
template <class Value>
HeightScale height_scale_for(DataKind kind, const BasicProximityMatrix<Value>& matrix, std::optional<double> self);
// The same for a symmetric matrix given by its cells above the diagonal.
template <class Value>
HeightScale height_scale_for(DataKind kind, std::span<const Value> condensed, std::optional<double> self);

}  // namespace core
