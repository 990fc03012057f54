#include "core/newick.h"

#include <algorithm>
#include <vector>

#include "core/number_text.h"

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
// things can be a chain as deep as it has merges.
class NewickWriter {
 public:
  NewickWriter(const MergeTree& tree, const HeightScale& scale, const Labels& labels, Branch branch)
      : tree_(tree), scale_(scale), labels_(labels), branch_(branch) {}

  std::string write() {
    pending_.push_back({tree_.root(), 0, Stage::open});
    while (!pending_.empty()) {
      const Visit visit = pending_.back();
      pending_.pop_back();
      step(visit);
    }
    text_ += ";\n";
    return std::move(text_);
  }

 private:
  enum class Stage { open, between, close };
  struct Visit {
    int node;
    int parent;  // 0 for the root, which has no branch above it
    Stage stage;
  };

  void step(const Visit& visit) {
    if (visit.stage == Stage::open && tree_.is_leaf(visit.node)) {
      text_ += newick_label(labels_[visit.node]);
      close(visit);
    } else if (visit.stage == Stage::open) {
      text_ += '(';
      pending_.push_back({visit.node, visit.parent, Stage::between});
      pending_.push_back({tree_.left(visit.node), visit.node, Stage::open});
    } else if (visit.stage == Stage::between) {
      text_ += ',';
      pending_.push_back({visit.node, visit.parent, Stage::close});
      pending_.push_back({tree_.right(visit.node), visit.node, Stage::open});
    } else {
      text_ += ')';
      close(visit);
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

std::string newick_text(const MergeTree& tree, const HeightScale& scale, const Labels& labels, Branch branch) {
  return NewickWriter(tree, scale, labels, branch).write();
}

}  // namespace core
