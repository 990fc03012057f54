#include "tree/merge_tree.h"

#include <memory>
#include <stdexcept>

#include "dendrogram/leaf_order.h"

namespace tree {
namespace {

// The merge history as the leaf ordering reads it from CLUM.DAT.
std::unique_ptr<dendrogram::MergeHistory> history_of(int count, const std::vector<cluster::MergeStep>& merges) {
  auto history = std::make_unique<dendrogram::MergeHistory>();
  history->count = count;
  for (int m = 1; m <= count - 1; ++m) {
    history->pairs[m] = dendrogram::MergePair{merges[m - 1].keep_label, merges[m - 1].drop_label};
  }
  return history;
}

}  // namespace

MergeTree::MergeTree(int count, const std::vector<cluster::MergeStep>& merges)
    : count_(count), merges_(merges), nodes_(2 * count), thing_at_(count + 1), position_of_(count + 1) {
  if (static_cast<int>(merges.size()) != count - 1) throw std::logic_error("a tree of N things has N - 1 merges");
  dendrogram::LeafOrder order;
  if (!dendrogram::compute_leaf_order(*history_of(count, merges), order)) {
    throw std::logic_error("the merges of a run make no leaf order");
  }
  for (int p = 1; p <= count; ++p) {
    thing_at_[p] = order[p];
    position_of_[order[p]] = p;
  }
  for (int t = 1; t <= count; ++t) nodes_[t].first = nodes_[t].last = position_of_[t];
  // A group is known by its label; the node that stands for it is the
  // latest merge that kept it.
  std::vector<int> node_of_label(count + 1);
  for (int t = 1; t <= count; ++t) node_of_label[t] = t;
  for (int m = 1; m <= count - 1; ++m) {
    Node& node = nodes_[node_of_merge(m)];
    node.left = node_of_label[merges[m - 1].keep_label];
    node.right = node_of_label[merges[m - 1].drop_label];
    node.first = nodes_[node.left].first;
    node.last = nodes_[node.right].last;
    // The leaf order puts the block of the drop group right after the
    // block of the keep group.
    if (nodes_[node.left].last + 1 != nodes_[node.right].first) {
      throw std::logic_error("a merge whose groups do not stand side by side in the leaf order");
    }
    node_of_label[merges[m - 1].keep_label] = node_of_merge(m);
  }
}

}  // namespace tree
