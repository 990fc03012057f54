#pragma once
// The whole of upgma-tree, as main runs it and as tests run it in process.

#include <ostream>
#include <string>
#include <vector>

namespace tree {

// `arguments` without the program name. Returns the exit status: 0, 1 for
// data that make no tree or an output that cannot be written, 2 for a wrong
// command line. Messages go to `err` as "upgma-tree: ...".
int run_tree(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tree
