// upgma-tree: the tree that upgma builds, as Newick, as a dendrogram to
// scale, with its cophenetic correlation and the groups of a cut.

#include <iostream>
#include <string>
#include <vector>

#include "tree/run_tree.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tree::run_tree(arguments, std::cout, std::cerr);
}
