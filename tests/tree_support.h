#pragma once
// Shared by the upgma-tree tests: runs in process and as a process, the
// shipped examples with upgma's own run of each, and plain readers of the
// files that upgma writes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/proximity_matrix.h"
#include "core/number_text.h"
#include "support/harness.h"
#include "tree/run_tree.h"

namespace tree_test {

namespace fs = std::filesystem;

inline const fs::path examples_folder = fs::path(UPGMA_SOURCE_DIR) / "examples";

// A table's text with \n and \t for a line end and a tab, as the tables
// of files that the three front ends' tests share write them.
inline std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\\' && k + 1 < text.size() && (text[k + 1] == 'n' || text[k + 1] == 't')) {
      out += text[k + 1] == 'n' ? '\n' : '\t';
      ++k;
    } else {
      out += text[k];
    }
  }
  return out;
}
inline const char* const example_names[] = {"eurodist", "UScitiesD", "Harman74_cor"};

struct TreeRun {
  int status = -1;
  std::string out;
  std::string err;
};

// upgma-tree in process, in the current folder.
inline TreeRun run_tree(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  TreeRun run;
  run.status = tree::run_tree(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The built program as its own process in `folder`; `arguments` are shell
// words.
inline TreeRun run_tree_binary(const fs::path& folder, const std::string& arguments) {
  const harness::RunResult run = harness::run_command(folder, "'" UPGMA_TREE_BINARY "' " + arguments);
  return TreeRun{run.status, run.console, run.errors};
}

// Puts an example's MATRIX.DAT and labels.txt into the scratch folder and
// makes upgma's own run there, which writes CLUM.DAT and SORTED.DAT.
inline void prepare_example(const harness::ScratchFolder& scratch, const std::string& name) {
  const fs::path example = examples_folder / name;
  scratch.write("MATRIX.DAT", harness::read_file(example / "MATRIX.DAT"));
  scratch.write("labels.txt", harness::read_file(example / "labels.txt"));
  harness::RunResult run = harness::run_binary(scratch.path(), harness::read_file(example / "answers.txt"));
  if (run.status != 0) throw std::runtime_error("upgma failed on " + name + ": " + run.errors);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline int count_of(const std::string& clum) { return std::stoi(lines_of(clum).at(1)); }

// Dissimilarity data when the answer in CLUM.DAT begins with DIS or dis.
inline bool holds_similarities(const std::string& clum) {
  const std::string kind = lines_of(clum).at(2).substr(0, 3);
  return kind != "DIS" && kind != "dis";
}

// The merge records of CLUM.DAT, split by columns.
struct MergeRecord {
  int keep;
  int drop;
  double value;
};
inline std::vector<MergeRecord> merge_records(const std::string& clum) {
  const std::vector<std::string> lines = lines_of(clum);
  const int count = std::stoi(lines.at(1));
  std::vector<MergeRecord> records;
  for (int m = 1; m <= count - 1; ++m) {
    const std::string& line = lines.at(2 + m);
    records.push_back({std::stoi(line.substr(0, 3)), std::stoi(line.substr(3, 3)), std::stod(line.substr(7, 8))});
  }
  return records;
}

// The leaf order at the end of SORTED.DAT: three columns per thing.
inline std::vector<int> sorted_leaf_order(const std::string& sorted) {
  const std::vector<std::string> lines = lines_of(sorted);
  const int count = std::stoi(lines.at(1));
  std::vector<int> order;
  for (std::size_t line = 3 + count - 1; order.size() < static_cast<std::size_t>(count); ++line) {
    for (std::size_t at = 0; at + 3 <= lines.at(line).size(); at += 3) {
      order.push_back(std::stoi(lines.at(line).substr(at, 3)));
    }
  }
  return order;
}

// The labels of a labels.txt whose lines are "number label".
inline std::vector<std::string> numbered_labels(const std::string& text) {
  std::vector<std::string> labels{""};
  for (const std::string& line : lines_of(text)) {
    std::size_t number_end = line.find_first_not_of(' ');
    number_end = line.find(' ', number_end);
    labels.push_back(line.substr(line.find_first_not_of(' ', number_end)));
  }
  return labels;
}

// Things 1 to N into groups by the first `made` merge records, numbered by
// first appearance in thing order.
inline std::vector<int> groups_after(const std::vector<MergeRecord>& records, int count, int made) {
  std::vector<int> set(count + 1);
  for (int t = 1; t <= count; ++t) set[t] = t;
  for (int m = 0; m < made; ++m) {
    const int from = set[records[m].drop], to = set[records[m].keep];
    for (int t = 1; t <= count; ++t) {
      if (set[t] == from) set[t] = to;
    }
  }
  std::vector<int> number_of_set(count + 1, 0), groups(count + 1, 0);
  int next = 0;
  for (int t = 1; t <= count; ++t) {
    if (number_of_set[set[t]] == 0) number_of_set[set[t]] = ++next;
    groups[t] = number_of_set[set[t]];
  }
  return groups;
}

// The group column of a groups table, indexed by thing.
inline std::vector<int> group_column(const std::string& table) {
  std::vector<int> groups{0};
  for (const std::string& line : lines_of(table)) groups.push_back(std::stoi(line.substr(line.rfind('\t') + 1)));
  return groups;
}

using harness::worked_matrix;

// A symmetric matrix of `count` things, 0 on the diagonal and, off it,
// values drawn from 1 to 1000 with up to three decimals, distinct enough
// that ties are rare.
inline core::ProximityMatrix random_matrix(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> thousandths(1000, 1000000);
  core::ProximityMatrix matrix(count);
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = r + 1; c <= count; ++c) {
      matrix.at(r, c) = matrix.at(c, r) = static_cast<float>(thousandths(random) / 1000.0);
    }
  }
  return matrix;
}

// The matrix in the notation of MATRIX.DAT, each value with the digits that
// read back to the same float.
inline std::string matrix_text(const core::ProximityMatrix& matrix) {
  std::string text;
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = 1; c <= matrix.count(); ++c) text += (c > 1 ? " " : "") + core::shortest_text(matrix.at(r, c));
    text += "\n";
  }
  return text;
}

// A tree that is one chain of merges: the group of things 1 to k always
// joins thing k + 1 next, since d(i, j) = max(i, j) - 0.5 / min(i, j)
// averages lower over the group than from any thing outside it.
inline core::ProximityMatrix chain_matrix(std::size_t count) {
  core::ProximityMatrix matrix(count);
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = r + 1; c <= count; ++c) {
      matrix.at(r, c) = matrix.at(c, r) = static_cast<float>(static_cast<double>(c) - 0.5 / static_cast<double>(r));
    }
  }
  return matrix;
}

}  // namespace tree_test
