// The cells of a matrix through an upgma-tree run, held in one matrix's
// memory: the merges, warnings, scale, ties and cophenetic correlation are
// those of the loop on a copy and of the replays on the square as read,
// to the bit, for every way the run holds the cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/cophenetic.h"
#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/ties.h"
#include "tree/clustering.h"
#include "tree/errors.h"

namespace {

using core::DataKind;
using core::Limits;

// How a case's cells come to the run.
enum class Given { square, condensed };

struct CellsCase {
  const char* what;
  std::size_t count;
  int levels;          // values drawn from 1 to `levels`: few levels, many ties
  bool asymmetric;     // every cell drawn on its own
  int nan_cell;        // > 0: that many cells after the first holds a NaN (and its mirror)
  int sign;            // -1: every value negated
  Given given;
  DataKind kind;
  Limits limits;
};

const CellsCase cells_cases[] = {
    // Symmetric: packed into the square's own memory; 300 things compact.
    {"symmetric, ties", 40, 4, false, 0, 1, Given::square, DataKind::dissimilarity, Limits::none},
    {"symmetric, compacted", 300, 50, false, 0, 1, Given::square, DataKind::dissimilarity, Limits::none},
    {"symmetric similarities, legacy", 120, 6, false, 0, 1, Given::square, DataKind::similarity, Limits::legacy},
    // Not symmetric, or a NaN under the legacy rules: the loop on a copy.
    {"asymmetric", 60, 5, true, 0, 1, Given::square, DataKind::dissimilarity, Limits::none},
    {"asymmetric similarities", 300, 40, true, 0, 1, Given::square, DataKind::similarity, Limits::none},
    {"NaN, legacy", 50, 5, false, 17, 1, Given::square, DataKind::dissimilarity, Limits::legacy},
    {"NaN, no limits", 50, 5, false, 17, 1, Given::square, DataKind::dissimilarity, Limits::none},
    // A condensed file: 0 on the diagonal; all values beyond 0 make the
    // kind look wrong, negative ones are told.
    {"condensed, ties", 200, 7, false, 0, 1, Given::condensed, DataKind::dissimilarity, Limits::none},
    {"condensed similarities", 80, 9, false, 0, 1, Given::condensed, DataKind::similarity, Limits::none},
    {"condensed, negative", 70, 9, false, 0, -1, Given::condensed, DataKind::dissimilarity, Limits::none},
    {"condensed, NaN, legacy", 45, 5, false, 30, 1, Given::condensed, DataKind::dissimilarity, Limits::legacy},
};

template <class Value>
core::BasicProximityMatrix<Value> square_for(const CellsCase& c, std::uint32_t seed) {
  std::mt19937 draw(seed);
  std::uniform_int_distribution<int> level(1, c.levels);
  const std::size_t n = c.count;
  core::BasicProximityMatrix<Value> matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    // A diagonal of its own in a square, so that the cells as read are
    // more than those above it.
    if (c.given == Given::square) matrix.at(r, r) = static_cast<Value>(c.kind == DataKind::similarity ? 11 : 0);
    for (std::size_t col = r + 1; col <= n; ++col) {
      const Value value = static_cast<Value>(c.sign * level(draw)) / Value{3};
      matrix.at(r, col) = value;
      matrix.at(col, r) = c.asymmetric ? static_cast<Value>(c.sign * level(draw)) / Value{3} : value;
    }
  }
  if (c.nan_cell > 0) {
    const auto row = static_cast<std::size_t>(c.nan_cell % static_cast<int>(n - 1)) + 1;
    matrix.at(row, n) = matrix.at(n, row) = std::numeric_limits<Value>::quiet_NaN();
  }
  return matrix;
}

template <class Value>
io::ProximityInput<Value> input_of(const CellsCase& c, const core::BasicProximityMatrix<Value>& square) {
  io::ProximityInput<Value> input;
  if (c.given == Given::square) {
    input.matrix = square;
    return input;
  }
  io::CondensedCells<Value> condensed{c.count, {}};
  for (std::size_t r = 1; r <= c.count; ++r) {
    for (std::size_t col = r + 1; col <= c.count; ++col) condensed.cells.push_back(square.at(r, col));
  }
  input.condensed = std::move(condensed);
  return input;
}

// Bits, so that a NaN equals itself and -0 differs from 0.
template <class Value>
auto bits(Value value) {
  if constexpr (sizeof(Value) == 4) {
    return std::bit_cast<std::uint32_t>(value);
  } else {
    return std::bit_cast<std::uint64_t>(value);
  }
}

void expect_same_ties(const std::optional<std::vector<core::TiedMerge>>& found,
                      const std::optional<std::vector<core::TiedMerge>>& expected) {
  ASSERT_EQ(found.has_value(), expected.has_value());
  if (!found) return;
  ASSERT_EQ(found->size(), expected->size());
  for (std::size_t i = 0; i < found->size(); ++i) {
    const core::TiedMerge& a = (*found)[i];
    const core::TiedMerge& b = (*expected)[i];
    EXPECT_EQ(a.merge_number, b.merge_number);
    EXPECT_EQ(bits(a.merge_value), bits(b.merge_value));
    EXPECT_EQ(a.pair_count, b.pair_count);
    EXPECT_EQ(a.pairs, b.pairs);
    EXPECT_EQ(a.chosen, b.chosen);
    EXPECT_EQ(a.effect, b.effect);
  }
}

core::RunSettings settings_for(const CellsCase& c) {
  core::RunSettings settings;
  settings.kind = c.kind;
  settings.limits = c.limits;
  settings.threads = 1;
  return settings;
}

template <class Value>
void expect_as_on_a_copy(const CellsCase& c) {
  const core::BasicProximityMatrix<Value> square = square_for<Value>(c, 24);
  // The reference: the loop on a copy of the square, and every replay on
  // the square as read.
  const core::OffDiagonal inspected = core::inspect_off_diagonal(square);
  const std::vector<core::MatrixWarning> warnings = core::matrix_warnings(square, c.kind, inspected);
  const core::HeightScale scale = core::height_scale_for(c.kind, square, std::nullopt);
  core::BasicProximityMatrix<Value> merged = square;
  const core::MergeRun run = core::run_merge_loop(merged, c.kind, c.limits, inspected);
  io::ProximityInput<Value> input = input_of(c, square);
  tree::MatrixCells<Value> cells(input, 1);
  EXPECT_EQ(cells.count(), c.count);
  // A NaN among dissimilarities spreads to the last two groups, which no
  // step can join.
  if (run.stuck_merge != 0) {
    EXPECT_THROW(cells.cluster("m.txt", settings_for(c)), tree::DataError);
    return;
  }
  const core::MergeTree tree(static_cast<int>(c.count), run.steps);
  const std::optional<double> correlation =
      core::cophenetic_correlation(square, core::BasicCopheneticMatrix<Value>(tree, scale.self()));
  const std::optional<std::vector<core::TiedMerge>> ties = core::tied_merges(square, c.kind, run.steps, 10);

  const core::RunOutcome outcome = cells.cluster("m.txt", settings_for(c));
  EXPECT_EQ(outcome.steps, run.steps);
  EXPECT_EQ(outcome.warnings, warnings);
  EXPECT_EQ(bits(outcome.scale.self()), bits(scale.self()));
  const std::optional<double> found = cells.correlation(tree);
  ASSERT_EQ(found.has_value(), correlation.has_value());
  if (found) {
    EXPECT_EQ(bits(*found), bits(*correlation));
  }
  expect_same_ties(cells.ties(c.kind, run.steps, 10), ties);
}

TEST(TreeMatrixCells, GiveWhatTheLoopOnACopyAndTheSquareAsReadGive) {
  for (const CellsCase& c : cells_cases) {
    SCOPED_TRACE(c.what);
    {
      SCOPED_TRACE("single precision");
      expect_as_on_a_copy<float>(c);
    }
    {
      SCOPED_TRACE("double precision");
      expect_as_on_a_copy<double>(c);
    }
  }
}

// The cases above must reach what they are named for: warnings, ties and
// no ties, a correlation.
TEST(TreeMatrixCells, TheCasesHoldWhatTheyAreFor) {
  const auto named = [](std::string_view what) -> const CellsCase& {
    return *std::find_if(std::begin(cells_cases), std::end(cells_cases),
                         [&](const CellsCase& c) { return c.what == what; });
  };
  const CellsCase& condensed_negative = named("condensed, negative");
  core::BasicProximityMatrix<float> square = square_for<float>(condensed_negative, 24);
  io::ProximityInput<float> input = input_of(condensed_negative, square);
  tree::MatrixCells<float> cells(input, 1);
  const std::vector<core::MatrixWarning> warnings = cells.cluster("m.txt", settings_for(condensed_negative)).warnings;
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].fault, core::MatrixFault::kind_looks_wrong);
  EXPECT_EQ(warnings[1].fault, core::MatrixFault::negative_dissimilarity);

  for (const char* what : {"symmetric, ties", "asymmetric", "condensed, ties"}) {
    SCOPED_TRACE(what);
    const CellsCase& c = named(what);
    square = square_for<float>(c, 24);
    io::ProximityInput<float> tied = input_of(c, square);
    tree::MatrixCells<float> tied_cells(tied, 1);
    core::RunSettings settings = settings_for(c);
    settings.limits = Limits::none;
    const std::vector<core::MergeStep> steps = tied_cells.cluster("m.txt", settings).steps;
    EXPECT_TRUE(tied_cells.correlation(core::MergeTree(static_cast<int>(square.count()), steps)).has_value());
    const auto ties = tied_cells.ties(c.kind, steps, 10);
    ASSERT_TRUE(ties.has_value());
    EXPECT_FALSE(ties->empty());
  }
}

}  // namespace
