/*
 * Turns the results of a clustering into text, each function building its whole output in one
 * string and keeping no state between calls. Merge values, linkage heights and matrix cells go
 * through core's number writers, while otu_lists_text cuts the tree anew for each height and has
 * groups_of order the groups. Things and groups count from 1.
 */
#include "io/tables.h"

#include <algorithm>

#include "core/number_text.h"

namespace io {

template <class Value>
std::string cophenetic_text(const core::BasicCopheneticMatrix<Value>& cophenetic) {
  std::string text;
  for (int r = 1; r <= cophenetic.count(); ++r) {
    for (int c = 1; c <= cophenetic.count(); ++c) {
      if (c > 1) text += ' ';
      text += core::shortest_fixed(cophenetic.at(r, c));
    }
    text += '\n';
  }
  return text;
}

// The template's body is visible in this source alone, so callers elsewhere can link only to the
// value types instantiated here.
template std::string cophenetic_text(const core::CopheneticMatrix&);
template std::string cophenetic_text(const core::DoubleCopheneticMatrix&);

std::string groups_text(const core::Cut& cut, const core::Labels& labels) {
  std::string text;
  // Entry 0 belongs to no thing and is skipped, so a vector of n + 1 entries gives n lines.
  for (std::size_t t = 1; t < cut.group_of_thing.size(); ++t) {
    text += std::to_string(t) + '\t' + labels[t] + '\t' + std::to_string(cut.group_of_thing[t]) + '\n';
  }
  return text;
}

std::string merges_text(std::span<const core::MergeStep> merges, core::Precision precision) {
  std::string text;
  for (const core::MergeStep& step : merges) {
    text += std::to_string(step.keep_label) + ' ' + std::to_string(step.drop_label) + ' ' +
            std::to_string(step.new_size) + ' ' + core::shortest_text(step.merge_value, precision) + '\n';
  }
  return text;
}

namespace {

std::string pair_text(const core::GroupPair& pair) {
  return std::to_string(pair.first_label) + '-' + std::to_string(pair.second_label);
}

const char* effect_text(core::TieEffect effect) {
  switch (effect) {
    case core::TieEffect::same_tree: return "another choice gives the same tree";
    case core::TieEffect::another_tree: return "another choice gives another tree";
    case core::TieEffect::perhaps_another_tree:
      return "another choice makes the same merges at this value, but the matrix is not symmetric: the tree may "
             "differ";
  }
  return "";
}

}  // namespace

std::string ties_text(const std::vector<core::TiedMerge>& ties, core::Precision precision) {
  if (ties.empty()) return "no merge chose among tied pairs\n";
  std::string text;
  for (const core::TiedMerge& tie : ties) {
    text += "merge " + std::to_string(tie.merge_number) + " at " + core::shortest_text(tie.merge_value, precision) +
            ": " + std::to_string(tie.pair_count) + " pairs tie: ";
    for (std::size_t k = 0; k < tie.pairs.size(); ++k) text += (k > 0 ? ", " : "") + pair_text(tie.pairs[k]);
    // pairs may list fewer than were tied: with 12 tied and 10 listed, the list ends in "and 2
    // more".
    if (tie.pairs.size() < tie.pair_count) text += " and " + std::to_string(tie.pair_count - tie.pairs.size()) + " more";
    text += "; chosen " + pair_text(tie.chosen) + "; " + effect_text(tie.effect) + '\n';
  }
  return text;
}

std::string linkage_text(std::span<const core::LinkageRow> rows, core::Precision precision) {
  std::string text;
  for (const core::LinkageRow& row : rows) {
    // The cast makes std::to_string write a whole number; a floating-point 5 would come out as
    // 5.000000.
    text += std::to_string(static_cast<long>(row[0])) + ' ' + std::to_string(static_cast<long>(row[1])) + ' ' +
            core::shortest_fixed(row[2], precision) + ' ' + std::to_string(static_cast<long>(row[3])) + '\n';
  }
  return text;
}

namespace {

// The groups of a cut, each its things in thing order, the largest first.
std::vector<std::vector<int>> groups_of(const core::Cut& cut, int count) {
  std::vector<std::vector<int>> groups(static_cast<std::size_t>(cut.group_count));
  // Things are added in rising order, so each group is sorted and its front is its smallest thing,
  // which the comparison below relies on.
  for (int t = 1; t <= count; ++t) groups[static_cast<std::size_t>(cut.group_of_thing[t] - 1)].push_back(t);
  std::sort(groups.begin(), groups.end(), [](const std::vector<int>& a, const std::vector<int>& b) {
    // Groups share no thing, so their fronts differ and ties in size are always settled: {1},
    // {2,5}, {3,4} becomes {2,5}, {3,4}, {1}.
    return a.size() != b.size() ? a.size() > b.size() : a.front() < b.front();
  });
  return groups;
}

}  // namespace

std::string otu_lists_text(const core::MergeTree& tree, const core::HeightScale& scale, const core::Labels& labels,
                           const std::vector<ListHeight>& heights) {
  // The rows are gathered before the header is written, since the number of Otu columns is known
  // only after the last cut. Shorter rows are not padded: cuts into 3 and 5 groups give a header
  // up to Otu5 over one row of 3 lists and one of 5.
  std::string lines;
  int most = 0;
  for (const ListHeight& height : heights) {
    const core::Cut cut = core::cut_at_level(tree, scale, height.level);
    most = std::max(most, cut.group_count);
    lines += height.text + '\t' + std::to_string(cut.group_count);
    for (const std::vector<int>& group : groups_of(cut, tree.count())) {
      lines += '\t';
      for (std::size_t k = 0; k < group.size(); ++k) {
        if (k > 0) lines += ',';
        lines += labels[static_cast<std::size_t>(group[k])];
      }
    }
    lines += '\n';
  }
  std::string text = "label\tnumOtus";
  for (int g = 1; g <= most; ++g) text += "\tOtu" + std::to_string(g);
  return text + '\n' + lines;
}

}  // namespace io
