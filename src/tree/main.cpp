// upgma-tree: the tree that upgma builds, as Newick, as a dendrogram to
// scale, with its cophenetic correlation and the groups of a cut.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "tree/run_tree.h"

namespace {

constexpr std::string_view huge_pages_tunable = "glibc.malloc.hugetlb=1";

bool reads_pairs(const std::vector<std::string>& arguments) {
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    if (arguments[a] == "--format=pairs" || (arguments[a] == "--format" && a + 1 < arguments.size() &&
                                             arguments[a + 1] == "pairs")) {
      return true;
    }
  }
  return false;
}

// The sparse merge loop goes from one group's list to another's all over
// a memory of some gigabytes for a million things, and spends much of its
// time on the processor's address translation: with the C library's heap
// on huge pages the loop takes about half the time. The C library reads
// that setting only when a program starts, so a run on pairs starts itself
// once more with it (and with whatever the caller had set); when that
// cannot be done the run goes on as it is.
void start_again_on_huge_pages(char** argv) {
  const char* const set = std::getenv("GLIBC_TUNABLES");
  const std::string before = set != nullptr ? set : "";
  if (before.find("glibc.malloc.hugetlb") != std::string::npos) return;
  const std::string tunables = before.empty() ? std::string(huge_pages_tunable) : before + ":" + std::string(huge_pages_tunable);
  if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Still here: the same run, without huge pages.
  if (set != nullptr) {
    ::setenv("GLIBC_TUNABLES", set, 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (reads_pairs(arguments)) start_again_on_huge_pages(argv);
  return tree::run_tree(arguments, std::cout, std::cerr);
}
