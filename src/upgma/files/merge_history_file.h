#pragma once
// The merge history file, CLUM.DAT: the problem title, the number of
// things N, the data kind answer, then one merge record per merge: the two
// group labels (the surviving one first) and the merge value,
// "2003(2I3,1X,F8.3)". SORTED.DAT begins with the same header and the same
// labels without the values (sorted_file.h).

#include <array>
#include <cstdint>
#include <span>

#include "core/leaf_order.h"
#include "core/merge_step.h"
#include "upgma/files/capacity.h"
#include "records/record_layer.h"
#include "records/word.h"

namespace files {

inline constexpr const char* merge_history_name = "CLUM.DAT";

// The problem title: the 80 characters of the first answer as 20 words.
inline constexpr int title_words = 20;
using Title = std::array<records::Word, title_words>;

// The history as upgma's later stages hold it, in tables of its capacity.
struct MergeHistory {
  Title title;
  std::int32_t count = 0;  // N, the number of things
  records::Word data_kind;
  core::MergePair pairs[capacity + 1] = {};  // pairs 1 to N - 1

  std::span<const core::MergePair> merge_pairs() const {
    return {&pairs[1], static_cast<std::size_t>(count - 1)};
  }
};

// Writing CLUM.DAT, record by record as the clustering run makes them:
// "2000(20A4)", "2001(I3)", "2002(A3)", and a merge record per merge.
void write_history_title(records::RecordLayer& layer, int unit, const Title& title);
void write_history_count(records::RecordLayer& layer, int unit, std::int32_t count);
void write_history_kind(records::RecordLayer& layer, int unit, records::Word answer);
void write_merge_record(records::RecordLayer& layer, int unit, const core::MergeStep& step);

// Reading the header and the labels of CLUM.DAT or SORTED.DAT: the title
// with "3000(20A4)", then the rest with "3001(I3)", "3002(A3)" and all
// pairs with one "3003(2I3)" statement. A count outside 2 to 100 or a
// label outside 1 to N fails the layer with inconsistent_history: the
// tables could not hold such a history.
void read_history_title(records::RecordLayer& layer, int unit, Title& title);
void read_history_body(records::RecordLayer& layer, int unit, MergeHistory& history);

// Writes the header and the pairs with the reading's layouts, no merge
// values: the head of SORTED.DAT.
void write_history_copy(records::RecordLayer& layer, int unit, const MergeHistory& history);

// Fails the layer for a history that breaks the properties of a merge
// history, naming the read of `unit`.
[[noreturn]] void refuse_history(records::RecordLayer& layer, int unit);

}  // namespace files
