#pragma once
// What CLUM.DAT, the merge history of an upgma run, tells upgma-tree: the
// problem title, the number of things and the data kind from its header,
// and its merge records to compare the tree's own merges with.

#include <cstdint>
#include <string>
#include <vector>

#include "records/word.h"

namespace tree {

struct RecordedMerge {
  std::int32_t keep_label;
  std::int32_t drop_label;
  std::string value_field;  // columns 8-15 as written, F8.3
};

struct RecordedRun {
  bool header_read = false;
  std::string title;  // without its trailing blanks
  std::int32_t count = 0;
  records::Word kind_answer;
  bool merges_read = false;
  std::vector<RecordedMerge> merges;  // in merge order
  std::string failure;                // why the reading stopped early, if it did
};

// Reads the header and, for a count from 2 to 100, the count - 1 merge
// records. The file must exist: the record layer would create it.
RecordedRun read_recorded_run(const std::string& path);

// The merge value as CLUM.DAT shows it.
std::string merge_value_field(float value);

}  // namespace tree
