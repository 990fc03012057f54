#include "cluster/agglomeration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cluster/data_kind.h"

namespace cluster {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using Matrix = std::vector<std::vector<float>>;

// A storage as the clustering run has it right after the matrix read and
// the set-up of the groups.
std::unique_ptr<WorkingStorage> storage_of(const Matrix& rows) {
  auto storage = std::make_unique<WorkingStorage>();
  storage->group_count = static_cast<int>(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows.size(); ++c) storage->proximity[r + 1][c + 1] = rows[r][c];
  }
  set_up_groups(*storage);
  return storage;
}

// A symmetric matrix with the given cells above the diagonal, row by row,
// and zeros on the diagonal.
Matrix symmetric(int n, const std::vector<float>& upper) {
  Matrix rows(n, std::vector<float>(n, 0.0f));
  std::size_t next = 0;
  for (int r = 0; r < n; ++r) {
    for (int c = r + 1; c < n; ++c) rows[r][c] = rows[c][r] = upper[next++];
  }
  return rows;
}

Matrix all_cells(int n, float value) { return symmetric(n, std::vector<float>(n * (n - 1) / 2, value)); }

struct Pair {
  int keep, drop;
  float value;
};

// Equal when the floats are the same value, NaN included.
bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

std::string show(const Pair& p) {
  return "(" + std::to_string(p.keep) + ", " + std::to_string(p.drop) + ") " + std::to_string(p.value);
}

class RecordingSink final : public MergeSink {
 public:
  void merged(const MergeStep& step) override { steps.push_back(step); }
  std::vector<MergeStep> steps;
};

void expect_steps(const std::vector<MergeStep>& actual, const std::vector<MergeStep>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    EXPECT_EQ(actual[s].keep_label, expected[s].keep_label);
    EXPECT_EQ(actual[s].drop_label, expected[s].drop_label);
    EXPECT_EQ(actual[s].new_size, expected[s].new_size);
    EXPECT_EQ(actual[s].merge_number, expected[s].merge_number);
    EXPECT_TRUE(same_value(actual[s].merge_value, expected[s].merge_value))
        << actual[s].merge_value << " vs " << expected[s].merge_value;
  }
}

// --- The searches --------------------------------------------------------

struct SearchCase {
  const char* name;
  DataKind kind;
  int n;
  std::vector<float> upper;  // cells above the diagonal, row by row
  Pair chosen;
};

const SearchCase search_cases[] = {
    {"largest similarity", DataKind::similarity, 4, {1, 7, 2, 3, 5, 0.5}, {1, 3, 7}},
    {"smallest dissimilarity", DataKind::dissimilarity, 4, {4, 7, 2, 3, 5, 0.5}, {3, 4, 0.5}},
    // The difference with a NaN best is not greater than zero, so the cell
    // after the NaN is taken too; from there on the scan compares as usual.
    {"NaN first, then the usual comparisons", DataKind::similarity, 4, {nan, 1, 2, 3, 9, 0.5}, {2, 4, 9}},
    {"NaN in the middle resets the best", DataKind::similarity, 4, {5, 1, 2, nan, 0.1f, 0.05f}, {2, 4, 0.1f}},
    {"NaN in the last cell is chosen", DataKind::similarity, 4, {5, 1, 2, 3, 9, nan}, {3, 4, nan}},
    {"NaN dissimilarities are passed over", DataKind::dissimilarity, 4, {nan, 3, 2, nan, 1, nan}, {2, 4, 1}},
    {"NaN dissimilarity after the best", DataKind::dissimilarity, 3, {0.5, nan, 2}, {1, 2, 0.5}},
    // Every cell equal to the best also takes the pair: the last tie wins.
    {"tie on similarities", DataKind::similarity, 4, {3, 1, 3, 2, 3, 1}, {2, 4, 3}},
    {"tie on dissimilarities", DataKind::dissimilarity, 4, {1, 1, 5, 5, 1, 5}, {2, 4, 1}},
    {"infinite similarity", DataKind::similarity, 3, {infinity, 2, 3}, {1, 2, infinity}},
    {"minus infinite dissimilarity", DataKind::dissimilarity, 3, {1, -infinity, 0}, {1, 3, -infinity}},
    // The start values count as found values.
    {"similarity at the start value", DataKind::similarity, 3, {-20000, -10000, -30000}, {1, 3, -10000}},
    {"dissimilarity at the start value", DataKind::dissimilarity, 3, {2e6f, 3e6f, 1e6f}, {2, 3, 1e6f}},
    {"all similarities at the start value", DataKind::similarity, 3, {-10000, -10000, -10000}, {2, 3, -10000}},
};

bool search(WorkingStorage& storage, DataKind kind) {
  return kind == DataKind::dissimilarity ? find_smallest_dissimilarity(storage)
                                         : find_largest_similarity(storage);
}

TEST(AgglomerationSearch, ChoosesThePairAsTheScanRuleSays) {
  for (const SearchCase& c : search_cases) {
    SCOPED_TRACE(c.name);
    auto storage = storage_of(symmetric(c.n, c.upper));
    ASSERT_TRUE(search(*storage, c.kind));
    Pair chosen{storage->keep_row, storage->drop_row, storage->merge_value};
    EXPECT_EQ(chosen.keep, c.chosen.keep) << show(chosen);
    EXPECT_EQ(chosen.drop, c.chosen.drop) << show(chosen);
    EXPECT_TRUE(same_value(chosen.value, c.chosen.value)) << show(chosen);
  }
}

// Only cells above the diagonal are compared: a lower triangle or a
// diagonal that would win is not looked at.
TEST(AgglomerationSearch, ReadsOnlyCellsAboveTheDiagonal) {
  Matrix rows = symmetric(3, {5, 6, 7});
  rows[0][0] = rows[1][1] = rows[2][2] = 100;
  rows[1][0] = rows[2][0] = rows[2][1] = 100;
  auto similarity = storage_of(rows);
  ASSERT_TRUE(find_largest_similarity(*similarity));
  EXPECT_EQ(similarity->keep_row, 2);
  EXPECT_EQ(similarity->drop_row, 3);
  EXPECT_EQ(similarity->merge_value, 7);

  for (auto& row : rows) {
    for (float& cell : row) cell = -cell;
  }
  auto dissimilarity = storage_of(rows);
  ASSERT_TRUE(find_smallest_dissimilarity(*dissimilarity));
  EXPECT_EQ(dissimilarity->keep_row, 2);
  EXPECT_EQ(dissimilarity->drop_row, 3);
  EXPECT_EQ(dissimilarity->merge_value, -7);
}

struct NoPairCase {
  const char* name;
  DataKind kind;
  float value;  // every cell above the diagonal
};

const NoPairCase no_pair_cases[] = {
    {"similarities just below the start value", DataKind::similarity, std::nextafter(-10000.0f, -infinity)},
    {"minus infinite similarities", DataKind::similarity, -infinity},
    {"dissimilarities just above the start value", DataKind::dissimilarity, std::nextafter(1e6f, infinity)},
    {"infinite dissimilarities", DataKind::dissimilarity, infinity},
    {"NaN dissimilarities", DataKind::dissimilarity, nan},
};

TEST(AgglomerationSearch, TakesNoPairOutsideTheStartValue) {
  for (const NoPairCase& c : no_pair_cases) {
    SCOPED_TRACE(c.name);
    auto storage = storage_of(all_cells(4, c.value));
    EXPECT_FALSE(search(*storage, c.kind));
  }
}

// --- merge_groups --------------------------------------------------------

// The new column is the size-weighted average of the two old columns,
// evaluated in double and rounded to float once, when stored.
struct AverageCase {
  const char* name;
  int size_keep, size_drop;
  float keep_cell, drop_cell;
  float average;
};

const AverageCase average_cases[] = {
    {"equal sizes", 1, 1, 6, 5, 5.5f},
    {"sizes 2 and 3", 2, 3, 1, 11, 7},
    {"sizes 3 and 1", 3, 1, 9, 13, 10},
    // In float arithmetic 3 x 16777215 would round to 50331644 and the
    // result to 12582911; in double the quotient is 12582911.5, stored as
    // 12582912 (ties to even).
    {"rounded once, when stored", 3, 1, 16777215, 1, 12582912},
};

TEST(AgglomerationMerge, AveragesTheTwoColumnsBySize) {
  for (const AverageCase& c : average_cases) {
    SCOPED_TRACE(c.name);
    auto s = storage_of(symmetric(3, {c.keep_cell, c.drop_cell, 0}));
    s->group_size[2] = c.size_keep;
    s->group_size[3] = c.size_drop;
    s->keep_row = 2;
    s->drop_row = 3;
    merge_groups(*s);
    EXPECT_EQ(s->proximity[1][2], c.average);
    EXPECT_EQ(s->proximity[2][1], c.average);
    EXPECT_EQ(s->group_size[2], c.size_keep + c.size_drop);
  }
}

// A join whose drop row is the last row moves nothing: outside the keep
// row and column and the drop row's cells, every cell stays as it was.
TEST(AgglomerationMerge, DropRowLastMovesNothing) {
  auto s = storage_of(symmetric(4, {1, 2, 3, 4, 5, 6}));
  s->group_size[1] = 1;
  s->group_size[2] = 2;
  s->group_size[3] = 4;
  s->group_size[4] = 3;
  s->group_label[3] = 7;  // labels are the loop's to shift, never the merge's
  s->keep_row = 2;
  s->drop_row = 4;
  s->merge_value = 42;
  const WorkingStorage before = *s;
  merge_groups(*s);

  const float to_1 = static_cast<float>((2.0 * 1 + 3.0 * 3) / 5);  // cells (1,2) and (1,4)
  const float to_3 = static_cast<float>((2.0 * 4 + 3.0 * 6) / 5);  // cells (2,3) and (3,4)
  EXPECT_EQ(s->proximity[1][2], to_1);
  EXPECT_EQ(s->proximity[2][1], to_1);
  EXPECT_EQ(s->proximity[3][2], to_3);
  EXPECT_EQ(s->proximity[2][3], to_3);
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      if (r == 2 || c == 2) continue;
      EXPECT_EQ(s->proximity[r][c], before.proximity[r][c]) << r << "," << c;
    }
  }
  EXPECT_EQ(s->group_size[1], 1);
  EXPECT_EQ(s->group_size[2], 5);
  EXPECT_EQ(s->group_size[3], 4);
  EXPECT_EQ(s->group_size[4], 3);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(s->group_label[r], before.group_label[r]);
  EXPECT_EQ(s->group_count, 4);
  EXPECT_EQ(s->merge_value, 42);
}

// A drop row inside the table: its row and column leave, the rows and
// columns behind it move up by one, and so do their sizes.
TEST(AgglomerationMerge, DropRowInsideDeletesRowAndColumn) {
  const int n = 5;
  Matrix rows(n, std::vector<float>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) rows[r][c] = static_cast<float>(10 * (r + 1) + (c + 1));  // cell "rc"
  }
  auto s = storage_of(rows);
  for (int r = 1; r <= n; ++r) s->group_size[r] = r;
  s->keep_row = 2;
  s->drop_row = 3;
  merge_groups(*s);

  const int old_index[] = {0, 1, 2, 4, 5};  // new row/column -> old one
  auto average = [&](int old_row) {
    return static_cast<float>((2.0 * rows[old_row - 1][1] + 3.0 * rows[old_row - 1][2]) / 5.0);
  };
  for (int a = 1; a <= n - 1; ++a) {
    for (int b = 1; b <= n - 1; ++b) {
      SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
      if (a == 2 && b == 2) continue;  // the diagonal takes part in no choice
      float expected;
      if (b == 2) {
        expected = average(old_index[a]);
      } else if (a == 2) {
        expected = average(old_index[b]);
      } else {
        expected = rows[old_index[a] - 1][old_index[b] - 1];
      }
      EXPECT_EQ(s->proximity[a][b], expected);
    }
  }
  const int sizes[] = {0, 1, 5, 4, 5};
  for (int r = 1; r <= n - 1; ++r) EXPECT_EQ(s->group_size[r], sizes[r]) << r;
}

// --- The merge loop ------------------------------------------------------

// The snapshot a sink sees: the matrix after merge_groups, rows 1 to N - 1.
class SnapshotSink final : public MergeSink {
 public:
  explicit SnapshotSink(const WorkingStorage& storage) : storage_(storage) {}
  void merged(const MergeStep& step) override {
    steps.push_back(step);
    std::vector<float> upper;
    for (int r = 1; r <= storage_.group_count - 1; ++r) {
      for (int c = r + 1; c <= storage_.group_count - 1; ++c) upper.push_back(storage_.proximity[r][c]);
    }
    cells_after.push_back(upper);
  }
  std::vector<MergeStep> steps;
  std::vector<std::vector<float>> cells_after;

 private:
  const WorkingStorage& storage_;
};

TEST(AgglomerationLoop, WorkedExample) {
  auto s = storage_of({{0, 2, 6, 10}, {2, 0, 5, 9}, {6, 5, 0, 4}, {10, 9, 4, 0}});
  SnapshotSink sink(*s);
  EXPECT_EQ(run_merge_loop(*s, DataKind::dissimilarity, sink), 0);
  // "N IS" is the new group's size: 4 in the last step, with two groups left.
  expect_steps(sink.steps, {{1, 2, 2, 1, 2.0f}, {3, 4, 2, 2, 4.0f}, {1, 3, 4, 3, 7.5f}});
  ASSERT_EQ(sink.cells_after.size(), 3u);
  EXPECT_EQ(sink.cells_after[0], (std::vector<float>{5.5f, 9.5f, 4.0f}));
  EXPECT_EQ(sink.cells_after[1], (std::vector<float>{7.5f}));
  EXPECT_EQ(s->group_count, 1);
  EXPECT_EQ(s->group_label[1], 1);
  EXPECT_EQ(s->group_size[1], 4);
}

TEST(AgglomerationLoop, TwoThingsMakeOneStep) {
  for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
    auto s = storage_of({{9, 0.25f}, {0.75f, 9}});
    RecordingSink sink;
    EXPECT_EQ(run_merge_loop(*s, kind, sink), 0);
    expect_steps(sink.steps, {{1, 2, 2, 1, 0.25f}});
    EXPECT_EQ(s->group_count, 1);
  }
}

// With every cell equal, each step joins the last two rows.
TEST(AgglomerationLoop, AllCellsEqualJoinTheLastTwoRows) {
  for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
    for (int n : {3, 6}) {
      SCOPED_TRACE(std::to_string(n) + (kind == DataKind::similarity ? " similarity" : " dissimilarity"));
      auto s = storage_of(all_cells(n, 0.5f));
      RecordingSink sink;
      EXPECT_EQ(run_merge_loop(*s, kind, sink), 0);
      std::vector<MergeStep> expected;
      for (int step = 1; step <= n - 1; ++step) expected.push_back({n - step, n - step + 1, step + 1, step, 0.5f});
      expect_steps(sink.steps, expected);
    }
  }
}

// The labels reported are those before the shift: the drop row's label is
// the absorbed group's, and the rows behind it take over their labels.
TEST(AgglomerationLoop, LabelsShiftBehindTheDropRow) {
  // Things 2 and 3 join first, then 1 with 4, then the two pairs.
  auto s = storage_of(symmetric(4, {9, 8, 2, 1, 7, 9}));
  RecordingSink sink;
  EXPECT_EQ(run_merge_loop(*s, DataKind::dissimilarity, sink), 0);
  expect_steps(sink.steps, {{2, 3, 2, 1, 1.0f}, {1, 4, 2, 2, 2.0f}, {1, 2, 4, 3, 8.25f}});
}

TEST(AgglomerationLoop, NoPairEndsTheLoopAtThatStep) {
  struct Case {
    const char* name;
    DataKind kind;
    std::vector<float> upper;
    int failing_step;
    std::vector<MergeStep> made;
  };
  const Case cases[] = {
      {"no similarity within the start value", DataKind::similarity, {-20000, -30000, -40000}, 1, {}},
      // Things 1 and 2 join, and the average left is still beyond the limit.
      {"second step finds nothing", DataKind::similarity, {0, -30000, -30000}, 2, {{1, 2, 2, 1, 0.0f}}},
      {"every dissimilarity NaN", DataKind::dissimilarity, {nan, nan, nan}, 1, {}},
      {"NaN left after the first join", DataKind::dissimilarity, {1, nan, 2}, 2, {{1, 2, 2, 1, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = storage_of(symmetric(3, c.upper));
    RecordingSink sink;
    EXPECT_EQ(run_merge_loop(*s, c.kind, sink), c.failing_step);
    expect_steps(sink.steps, c.made);
  }
}

// Group-average linkage against the definition: after every step each
// cell above the diagonal is the mean of the file's proximities over every
// pair of members of the two groups, and the pair joined is the best such
// mean left.
class BruteForceSink final : public MergeSink {
 public:
  BruteForceSink(const WorkingStorage& storage, const Matrix& file, DataKind kind)
      : storage_(storage), file_(file), kind_(kind) {
    for (int t = 1; t <= static_cast<int>(file.size()); ++t) members_.push_back({t});
  }

  void merged(const MergeStep& step) override {
    ++steps;
    const int n = storage_.group_count;  // not yet decreased
    const std::vector<int>& keep = members_[storage_.keep_row - 1];
    const std::vector<int>& drop = members_[storage_.drop_row - 1];
    EXPECT_EQ(step.keep_label, keep.front());
    EXPECT_EQ(step.drop_label, drop.front());
    EXPECT_NEAR(step.merge_value, mean(keep, drop), tolerance);
    for (int r = 1; r <= n; ++r) {
      for (int c = r + 1; c <= n; ++c) {
        double other = mean(members_[r - 1], members_[c - 1]);
        double chosen = mean(keep, drop);
        if (kind_ == DataKind::similarity) {
          EXPECT_LE(other, chosen + tolerance);
        } else {
          EXPECT_GE(other, chosen - tolerance);
        }
      }
    }
    // The groups as the rows hold them after the step.
    std::vector<int> joined = keep;
    joined.insert(joined.end(), drop.begin(), drop.end());
    members_[storage_.keep_row - 1] = joined;
    members_.erase(members_.begin() + (storage_.drop_row - 1));
    EXPECT_EQ(step.new_size, static_cast<int>(joined.size()));
    for (int r = 1; r <= n - 1; ++r) {
      EXPECT_EQ(storage_.group_size[r], static_cast<int>(members_[r - 1].size()));
      for (int c = r + 1; c <= n - 1; ++c) {
        EXPECT_NEAR(storage_.proximity[r][c], mean(members_[r - 1], members_[c - 1]), tolerance)
            << "step " << steps << " cell " << r << "," << c;
        EXPECT_EQ(storage_.proximity[r][c], storage_.proximity[c][r]);
      }
    }
  }

  int steps = 0;

 private:
  static constexpr double tolerance = 1e-3;  // values below 100, float rounding per step

  double mean(const std::vector<int>& a, const std::vector<int>& b) const {
    double sum = 0;
    for (int x : a) {
      for (int y : b) sum += file_[x - 1][y - 1];
    }
    return sum / static_cast<double>(a.size() * b.size());
  }

  const WorkingStorage& storage_;
  const Matrix& file_;
  DataKind kind_;
  std::vector<std::vector<int>> members_;  // row r - 1 -> things, smallest first
};

TEST(AgglomerationLoop, GroupAverageMatchesBruteForceOnRandomMatrices) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> value(0.0f, 100.0f);
  for (int trial = 0; trial < 6; ++trial) {
    const int n = 8 + 4 * trial;
    const DataKind kind = trial % 2 == 0 ? DataKind::similarity : DataKind::dissimilarity;
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<float> upper(n * (n - 1) / 2);
    for (float& cell : upper) cell = value(random);
    const Matrix file = symmetric(n, upper);
    auto s = storage_of(file);
    BruteForceSink sink(*s, file, kind);
    EXPECT_EQ(run_merge_loop(*s, kind, sink), 0);
    EXPECT_EQ(sink.steps, n - 1);
    EXPECT_EQ(s->group_size[1], n);
  }
}

// --- Data kind -----------------------------------------------------------

TEST(AgglomerationDataKind, OnlyDisOrDisInLowerCaseMeanDissimilarities) {
  struct Case {
    const char* answer;  // the data kind word as read: three characters and a blank
    DataKind kind;
  };
  const Case cases[] = {
      {"DIS ", DataKind::dissimilarity}, {"dis ", DataKind::dissimilarity}, {"SIM ", DataKind::similarity},
      {"sim ", DataKind::similarity},    {"Dis ", DataKind::similarity},    {"DiS ", DataKind::similarity},
      {" DI ", DataKind::similarity},    {"DI  ", DataKind::similarity},    {"    ", DataKind::similarity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(data_kind_of(records::Word::of(c.answer)), c.kind);
  }
}

}  // namespace
}  // namespace cluster
