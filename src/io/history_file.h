#pragma once
// The merge history file, CLUM.DAT, as a front end reads it to compare a
// tree with: the header, then the merge records with the labels and the
// value fields as upgma wrote them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/read_error.h"
#include "records/word.h"

namespace io {

inline constexpr const char* history_file_name = "CLUM.DAT";

// The merge value as a merge record shows it (F8.3).
std::string merge_value_field(float value);

// CLUM.DAT as a front end reads it to compare a tree with: read-only, the
// merge records with the labels and the value fields as written.
struct MergeRecord {
  std::int32_t keep_label = 0;
  std::int32_t drop_label = 0;
  std::string value_field;  // columns 8-15, as merge_value_field writes them
};
struct HistoryFile {
  std::string title;  // without its trailing blanks
  std::int32_t count = 0;
  records::Word data_kind;
  std::vector<MergeRecord> merges;  // N - 1 records, read when N is from 2 to 100
  std::optional<ReadError> merges_error;  // why they could not be read
};

// Throws ReadError when the file or its header cannot be read.
HistoryFile read_history_file(const std::string& path);

}  // namespace io
