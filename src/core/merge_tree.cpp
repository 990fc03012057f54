#include "core/merge_tree.h"

#include <limits>
#include <stdexcept>

#include "core/leaf_order.h"

namespace core {
namespace {

std::vector<MergePair> pairs_of(const std::vector<MergeStep>& merges) {
  std::vector<MergePair> pairs;
  pairs.reserve(merges.size());
  for (const MergeStep& step : merges) pairs.push_back(MergePair{step.keep_label, step.drop_label});
  return pairs;
}

}  // namespace

MergeTree::MergeTree(int count, std::vector<MergeStep> merges)
    : count_(count),
      merges_(std::move(merges)),
      nodes_(2 * static_cast<std::size_t>(count)),
      thing_at_(static_cast<std::size_t>(count) + 1),
      position_of_(static_cast<std::size_t>(count) + 1) {
  if (count < 2 || merges_.size() != static_cast<std::size_t>(count - 1)) {
    throw std::invalid_argument("a tree of N things has N - 1 merges");
  }
  const std::optional<std::vector<std::int32_t>> order = compute_leaf_order(pairs_of(merges_), count);
  if (!order) throw std::invalid_argument("the merges make no leaf order");
  for (int p = 1; p <= count; ++p) {
    thing_at_[static_cast<std::size_t>(p)] = (*order)[static_cast<std::size_t>(p - 1)];
    position_of_[static_cast<std::size_t>(thing_at_[static_cast<std::size_t>(p)])] = p;
  }
  for (int t = 1; t <= count; ++t) nodes_[static_cast<std::size_t>(t)].first = nodes_[static_cast<std::size_t>(t)].last = position_of(t);
  // A group is known by its label; the node that stands for it is the
  // latest merge that kept it.
  std::vector<int> node_of_label(static_cast<std::size_t>(count) + 1);
  for (int t = 1; t <= count; ++t) node_of_label[static_cast<std::size_t>(t)] = t;
  for (int m = 1; m <= count - 1; ++m) {
    const MergeStep& step = merge(m);
    Node& node = nodes_[static_cast<std::size_t>(node_of_merge(m))];
    node.left = node_of_label[static_cast<std::size_t>(step.keep_label)];
    node.right = node_of_label[static_cast<std::size_t>(step.drop_label)];
    node.first = first_position(node.left);
    node.last = last_position(node.right);
    // The leaf order puts the block of the drop group right after the
    // block of the keep group.
    if (last_position(node.left) + 1 != first_position(node.right)) {
      throw std::invalid_argument("a merge whose groups do not stand side by side in the leaf order");
    }
    node_of_label[static_cast<std::size_t>(step.keep_label)] = node_of_merge(m);
  }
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

template float default_self_similarity(const ProximityMatrix&);
template double default_self_similarity(const DoubleProximityMatrix&);
template HeightScale height_scale_for(DataKind, const ProximityMatrix&, std::optional<double>);
template HeightScale height_scale_for(DataKind, const DoubleProximityMatrix&, std::optional<double>);

}  // namespace core
