#pragma once
// The tree of a clustering: things 1 to N are its leaves, merge m is its
// node N + m with the keep group's node on the left and the drop group's on
// the right, and the leaves stand in the leaf order of the run, in which
// every node's leaves take consecutive positions.

#include <vector>

#include "cluster/agglomeration.h"

namespace tree {

class MergeTree {
 public:
  // `merges` are the N - 1 steps of a run of N things, merge 1 first.
  MergeTree(int count, const std::vector<cluster::MergeStep>& merges);

  int count() const { return count_; }
  int merge_count() const { return count_ - 1; }
  int root() const { return 2 * count_ - 1; }
  bool is_leaf(int node) const { return node <= count_; }
  int node_of_merge(int merge) const { return count_ + merge; }
  int merge_of_node(int node) const { return node - count_; }

  const cluster::MergeStep& merge(int merge) const { return merges_[merge - 1]; }
  int left(int node) const { return nodes_[node].left; }
  int right(int node) const { return nodes_[node].right; }

  // Leaf order: position 1 to N -> thing, and back.
  int thing_at(int position) const { return thing_at_[position]; }
  int position_of(int thing) const { return position_of_[thing]; }
  // The positions a node's leaves take.
  int first_position(int node) const { return nodes_[node].first; }
  int last_position(int node) const { return nodes_[node].last; }

 private:
  struct Node {
    int left = 0;
    int right = 0;
    int first = 0;
    int last = 0;
  };

  int count_;
  std::vector<cluster::MergeStep> merges_;
  std::vector<Node> nodes_;  // 1 to 2N - 1
  std::vector<int> thing_at_;
  std::vector<int> position_of_;
};

// Heights of the nodes: leaves stand at 0, a merge at its value for
// dissimilarities and at C minus its value for similarities, with C the
// similarity of a thing to itself.
class HeightScale {
 public:
  HeightScale(cluster::DataKind kind, float self) : kind_(kind), self_(self) {}
  cluster::DataKind kind() const { return kind_; }
  float self() const { return self_; }
  double height_of(float value) const { return height_at_value(static_cast<double>(value)); }
  double height_at_value(double value) const {
    return kind_ == cluster::DataKind::dissimilarity ? value : static_cast<double>(self_) - value;
  }
  double height(const MergeTree& tree, int node) const {
    return tree.is_leaf(node) ? 0.0 : height_of(tree.merge(tree.merge_of_node(node)).merge_value);
  }

 private:
  cluster::DataKind kind_;
  float self_;
};

}  // namespace tree
