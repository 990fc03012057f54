#pragma once
// The two ways upgma-tree refuses to go on; run_tree turns them into a
// message on standard error and the exit status.

#include <string>

namespace tree {

// A wrong command line: exit status 2.
struct UsageError {
  std::string message;
};

// Data that make no tree, or an output that cannot be written: exit status 1.
struct DataError {
  std::string message;
};

}  // namespace tree
