#include "core/newick.h"

#include "core/number_text.h"

namespace core {
namespace {

// Characters that end or structure a bare label; an underscore in a bare
// label would be read as a blank.
bool is_special(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code <= 0x20 || code >= 0x7F || std::string_view("()[]':;,_").find(c) != std::string_view::npos;
}

// The length of the branch above `node`, rounded to float when written.
float branch_length(const MergeTree& tree, const HeightScale& scale, Branch branch, int node, int parent) {
  const double difference = scale.height(tree, parent) - scale.height(tree, node);
  return static_cast<float>(branch == Branch::half ? difference / 2.0 : difference);
}

// `parent` is 0 for the root, which has no branch above it.
void append_node(std::string& text, const MergeTree& tree, const HeightScale& scale, const Labels& labels,
                 Branch branch, int node, int parent) {
  if (tree.is_leaf(node)) {
    text += newick_label(labels[node]);
  } else {
    text += '(';
    append_node(text, tree, scale, labels, branch, tree.left(node), node);
    text += ',';
    append_node(text, tree, scale, labels, branch, tree.right(node), node);
    text += ')';
  }
  if (parent != 0) text += ':' + shortest_fixed(branch_length(tree, scale, branch, node, parent));
}

}  // namespace

std::string newick_label(std::string_view label) {
  bool bare = !label.empty();
  for (char c : label) bare = bare && (c == ' ' || !is_special(c));
  std::string text;
  if (bare) {
    for (char c : label) text += c == ' ' ? '_' : c;
    return text;
  }
  text += '\'';
  for (char c : label) {
    text += c;
    if (c == '\'') text += '\'';
  }
  text += '\'';
  return text;
}

std::string newick_text(const MergeTree& tree, const HeightScale& scale, const Labels& labels, Branch branch) {
  std::string text;
  append_node(text, tree, scale, labels, branch, tree.root(), 0);
  text += ";\n";
  return text;
}

}  // namespace core
