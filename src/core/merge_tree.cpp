#include "core/merge_tree.h"

#include <cmath>

#include <limits>
#include <stdexcept>

namespace core {

MergeTree::MergeTree(int count, std::vector<MergeStep> merges)
    : count_(count),
      merges_(std::move(merges)),
      nodes_(2 * static_cast<std::size_t>(count)),
      thing_at_(static_cast<std::size_t>(count) + 1),
      position_of_(static_cast<std::size_t>(count) + 1) {
  if (count < 2 || merges_.size() != static_cast<std::size_t>(count - 1)) {
    throw std::invalid_argument("a tree of N things has N - 1 merges");
  }
  // A group is known by its label; the node that stands for it is the
  // latest merge that kept it (0 once the group is absorbed).
  std::vector<int> node_of_label(static_cast<std::size_t>(count) + 1);
  for (int t = 1; t <= count; ++t) node_of_label[static_cast<std::size_t>(t)] = t;
  for (int m = 1; m <= count - 1; ++m) {
    const MergeStep& step = merge(m);
    if (step.keep_label < 1 || step.drop_label > count || step.keep_label >= step.drop_label ||
        node_of_label[static_cast<std::size_t>(step.keep_label)] == 0 ||
        node_of_label[static_cast<std::size_t>(step.drop_label)] == 0) {
      throw std::invalid_argument("the merges make no leaf order");
    }
    Node& node = nodes_[static_cast<std::size_t>(node_of_merge(m))];
    node.left = node_of_label[static_cast<std::size_t>(step.keep_label)];
    node.right = node_of_label[static_cast<std::size_t>(step.drop_label)];
    node_of_label[static_cast<std::size_t>(step.keep_label)] = node_of_merge(m);
    node_of_label[static_cast<std::size_t>(step.drop_label)] = 0;
  }
  // The leaf order puts the block of the drop group right after the block
  // of the keep group at every merge (the order compute_leaf_order makes,
  // since live groups stand in the order of their labels): the leaves
  // from left to right, read with a stack of its own, as a tree of a
  // million things is too deep for recursion.
  std::vector<int> pending{root()};
  int position = 0;
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    if (is_leaf(node)) {
      ++position;
      thing_at_[static_cast<std::size_t>(position)] = node;
      position_of_[static_cast<std::size_t>(node)] = position;
      nodes_[static_cast<std::size_t>(node)].first = nodes_[static_cast<std::size_t>(node)].last = position;
    } else {
      pending.push_back(right(node));
      pending.push_back(left(node));
    }
  }
  for (int m = 1; m <= count - 1; ++m) {
    Node& node = nodes_[static_cast<std::size_t>(node_of_merge(m))];
    node.first = first_position(node.left);
    node.last = last_position(node.right);
  }
}

int first_merge_without_finite_height(const std::vector<MergeStep>& merges, const HeightScale& scale) {
  for (const MergeStep& step : merges) {
    if (!std::isfinite(scale.height_of(step.merge_value))) return step.merge_number;
  }
  return 0;
}

template <class Value>
Value default_self_similarity(const BasicProximityMatrix<Value>& matrix) {
  Value largest = -std::numeric_limits<Value>::infinity();
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = 1; c <= matrix.count(); ++c) {
      if (r != c && matrix.at(r, c) > largest) largest = matrix.at(r, c);
    }
  }
  return largest > 1 ? largest : 1;
}

template <class Value>
HeightScale height_scale_for(DataKind kind, const BasicProximityMatrix<Value>& matrix, std::optional<double> self) {
  if (kind == DataKind::dissimilarity) return HeightScale(DataKind::dissimilarity, 0.0);
  return HeightScale(DataKind::similarity, self ? static_cast<Value>(*self) : default_self_similarity(matrix));
}

// The largest similarity off the diagonal is among the cells above it.
template <class Value>
HeightScale height_scale_for(DataKind kind, std::span<const Value> condensed, std::optional<double> self) {
  if (kind == DataKind::dissimilarity) return HeightScale(DataKind::dissimilarity, 0.0);
  if (self) return HeightScale(DataKind::similarity, static_cast<Value>(*self));
  Value largest = -std::numeric_limits<Value>::infinity();
  for (const Value cell : condensed) {
    if (cell > largest) largest = cell;
  }
  return HeightScale(DataKind::similarity, largest > 1 ? largest : 1);
}

template float default_self_similarity(const ProximityMatrix&);
template double default_self_similarity(const DoubleProximityMatrix&);
template HeightScale height_scale_for(DataKind, const ProximityMatrix&, std::optional<double>);
template HeightScale height_scale_for(DataKind, const DoubleProximityMatrix&, std::optional<double>);
template HeightScale height_scale_for(DataKind, std::span<const float>, std::optional<double>);
template HeightScale height_scale_for(DataKind, std::span<const double>, std::optional<double>);

}  // namespace core
