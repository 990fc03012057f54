/*
 * Builds two text tables as strings, counting things from 1 and ending each row with a newline.
 */
#include "tree/tables.h"

#include "core/number_text.h"

namespace tree {

std::string cophenetic_text(const core::CopheneticMatrix& cophenetic) {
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

std::string groups_text(const core::Cut& cut, const core::Labels& labels) {
  std::string text;
  // Entry 0 stands for no thing, so a vector of size 4 gives lines for things 1 to 3.
  for (std::size_t t = 1; t < cut.group_of_thing.size(); ++t) {
    text += std::to_string(t) + '\t' + labels[t] + '\t' + std::to_string(cut.group_of_thing[t]) + '\n';
  }
  return text;
}

}  // namespace tree
