#include "core/newick.h"

#include <algorithm>
#include <vector>

#include "core/number_text.h"
#include "core/writing_watch.h"

namespace core {
namespace {

// Characters that end or structure a bare label: blanks and the other
// control characters, and Newick's punctuation with the double quote,
// which some readers take for a quote of their own. An underscore and the
// bytes of a non-ASCII letter are not among them: readers give them back
// as they stand, where quoting them makes some readers keep the quotes.
bool needs_quotes(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code <= 0x20 || code == 0x7F || std::string_view("()[]':;,\"").find(c) != std::string_view::npos;
}

// The length of the branch above `node`, in double. In single precision
// heights are floats, or a float less a float, so the difference of two and its half are
// exact whenever the values lie within a factor of 2^29 of each other,
// and so is every partial sum of the lengths from the root down: a reader
// that adds them up meets the root's height at every leaf. In double
// precision each length is the difference rounded once.
double branch_length(const MergeTree& tree, const HeightScale& scale, Branch branch, int node, int parent) {
  const double difference = scale.height(tree, parent) - scale.height(tree, node);
  return branch == Branch::half ? difference / 2.0 : difference;
}

// Written with a stack of its own rather than by recursion: a tree of many
// things can be a chain as deep as it has merges. A group joined from
// several parts at once is one node with all its parts as children: its
// merges after the first stand one above the other, each with the one
// before as its left child, and those inner merges are passed over.
class NewickWriter {
 public:
  NewickWriter(const MergeTree& tree, const HeightScale& scale, const Labels& labels, Branch branch,
               std::span<const JoinedGroup> joined, std::span<const std::string> merge_labels)
      : tree_(tree),
        scale_(scale),
        labels_(labels),
        branch_(branch),
        merge_labels_(merge_labels),
        inner_(tree.count() + 1, false) {
    for (const JoinedGroup& group : joined) {
      for (int m = group.first_merge; m < group.last_merge; ++m) inner_[static_cast<std::size_t>(m)] = true;
    }
  }

  std::string write(const std::function<bool()>& keep_going) {
    WritingWatch watch(keep_going);
    pending_.push_back({tree_.root(), 0, Stage::open});
    while (!pending_.empty()) {
      watch.step();
      const Visit visit = pending_.back();
      pending_.pop_back();
      step(visit);
    }
    text_ += ";\n";
    return std::move(text_);
  }

 private:
  enum class Stage { open, comma, close };
  struct Visit {
    int node;
    int parent;  // 0 for the root, which has no branch above it
    Stage stage;
  };

  bool is_inner(int node) const {
    return !tree_.is_leaf(node) && inner_[static_cast<std::size_t>(tree_.merge_of_node(node))];
  }

  // Opens a node: its children, left to right, its inner merges opened up,
  // go on the stack last first, a comma between two.
  void open_children(const Visit& visit) {
    pending_.push_back({visit.node, visit.parent, Stage::close});
    for (int node = visit.node;; node = tree_.left(node)) {
      pending_.push_back({tree_.right(node), visit.node, Stage::open});
      pending_.push_back({visit.node, visit.parent, Stage::comma});
      if (!is_inner(tree_.left(node))) {
        pending_.push_back({tree_.left(node), visit.node, Stage::open});
        return;
      }
    }
  }

  void step(const Visit& visit) {
    if (visit.stage == Stage::comma) {
      text_ += ',';
    } else if (visit.stage == Stage::close) {
      text_ += ')';
      const auto merge = static_cast<std::size_t>(tree_.merge_of_node(visit.node));
      if (merge <= merge_labels_.size() && !merge_labels_[merge - 1].empty()) {
        text_ += newick_label(merge_labels_[merge - 1]);
      }
      close(visit);
    } else if (tree_.is_leaf(visit.node)) {
      text_ += newick_label(labels_[visit.node]);
      close(visit);
    } else {
      text_ += '(';
      open_children(visit);
    }
  }

  void close(const Visit& visit) {
    if (visit.parent != 0) {
      text_ += ':';
      text_ += shortest_fixed(branch_length(tree_, scale_, branch_, visit.node, visit.parent));
    }
  }

  const MergeTree& tree_;
  const HeightScale& scale_;
  const Labels& labels_;
  Branch branch_;
  std::span<const std::string> merge_labels_;
  std::vector<bool> inner_;  // by merge number
  std::vector<Visit> pending_;
  std::string text_;
};

}  // namespace

std::string newick_label(std::string_view label) {
  if (!label.empty() && std::none_of(label.begin(), label.end(), needs_quotes)) return std::string(label);
  std::string text;
  text += '\'';
  for (char c : label) {
    text += c;
    if (c == '\'') text += '\'';
  }
  text += '\'';
  return text;
}

std::string newick_text(const MergeTree& tree, const HeightScale& scale, const Labels& labels, Branch branch,
                        std::span<const JoinedGroup> joined, std::span<const std::string> merge_labels,
                        const std::function<bool()>& keep_going) {
  return NewickWriter(tree, scale, labels, branch, joined, merge_labels).write(keep_going);
}

}  // namespace core
