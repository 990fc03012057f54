#pragma once
// Group-average agglomeration on the working storage: the two searches for
// the closest pair, the merge of a pair, and the merge loop.

#include <cstdint>

#include "cluster/working_storage.h"

namespace cluster {

enum class DataKind { similarity, dissimilarity };

// Start values of the searches: values beyond them are never chosen.
inline constexpr float lowest_similarity = -10000.0f;
inline constexpr float highest_dissimilarity = 1000000.0f;

// Each search scans the cells above the diagonal row by row and sets
// keep_row, drop_row and merge_value; among equal values the last pair in
// scan order wins. Returns whether any pair was taken.
bool find_largest_similarity(WorkingStorage& storage);
bool find_smallest_dissimilarity(WorkingStorage& storage);

// Replaces rows and columns keep_row and drop_row by their size-weighted
// average in keep_row and deletes drop_row.
void merge_groups(WorkingStorage& storage);

// Row r holds the group of thing r, of size 1.
void set_up_groups(WorkingStorage& storage);

// One merge step as its caller writes or keeps it.
struct MergeStep {
  std::int32_t keep_label;
  std::int32_t drop_label;
  std::int32_t new_size;
  std::int32_t merge_number;
  float merge_value;
};

class MergeSink {
 public:
  virtual void merged(const MergeStep& step) = 0;

 protected:
  ~MergeSink() = default;
};

// Makes the N - 1 merge steps on a storage whose matrix and group count are
// read, handing each step to the sink. Returns 0 when all steps were made,
// else the number of the step whose search took no pair (values outside
// the searches' start values, or NaN dissimilarities, everywhere).
std::int32_t run_merge_loop(WorkingStorage& storage, DataKind kind, MergeSink& sink);

}  // namespace cluster
