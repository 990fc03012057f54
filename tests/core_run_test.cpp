// The one run of every front end: whatever form the cells take, its
// outcome is the engine's, step for step, with the scale and the warnings
// of the cells as given, and it refuses exactly the cells the rules refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/matrix_filling.h"
#include "core/run.h"

namespace core {
namespace {

enum class Form { square, square_from_condensed, condensed, in_place, kept };
enum class NanAt { nowhere, above_diagonal, on_diagonal };

const char* form_name(Form form) {
  switch (form) {
    case Form::square: return "square";
    case Form::square_from_condensed: return "square from condensed";
    case Form::condensed: return "condensed";
    case Form::in_place: return "in place";
    case Form::kept: return "kept square";
  }
  return "";
}

// A symmetric matrix of `count` things with random cells (a few tied) and
// a zero diagonal, and a NaN where asked: in cell (2, 4) and its mirror,
// or in cell (3, 3).
template <class Value>
BasicProximityMatrix<Value> random_symmetric(std::size_t count, NanAt nan_at, std::mt19937& random) {
  BasicProximityMatrix<Value> matrix(count);
  std::uniform_int_distribution<int> tenths(0, 40);
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = r + 1; c <= count; ++c) {
      matrix.at(r, c) = matrix.at(c, r) = static_cast<Value>(tenths(random) / 10.0 + 0.1);
    }
  }
  const Value nan = std::numeric_limits<Value>::quiet_NaN();
  if (nan_at == NanAt::above_diagonal) matrix.at(2, 4) = matrix.at(4, 2) = nan;
  if (nan_at == NanAt::on_diagonal) matrix.at(3, 3) = nan;
  return matrix;
}

template <class Value>
std::vector<Value> upper_cells(const BasicProximityMatrix<Value>& matrix) {
  std::vector<Value> cells;
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = r + 1; c <= matrix.count(); ++c) cells.push_back(matrix.at(r, c));
  }
  return cells;
}

// The upper triangle alone, as a front end fills it from a condensed
// vector; the rest holds garbage the run must not read unmirrored.
template <class Value>
BasicProximityMatrix<Value> upper_triangle_only(const BasicProximityMatrix<Value>& matrix) {
  BasicProximityMatrix<Value> upper(matrix.count());
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = 1; c <= matrix.count(); ++c) upper.at(r, c) = c > r ? matrix.at(r, c) : Value{-77};
  }
  return upper;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same cells, bit for bit (a NaN equals itself).
template <class Value>
bool same_cells(std::span<const Value> got, const std::vector<Value>& expected) {
  return got.size() == expected.size() && std::memcmp(got.data(), expected.data(), got.size() * sizeof(Value)) == 0;
}

void expect_same_steps(const std::vector<MergeStep>& got, const std::vector<MergeStep>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    EXPECT_EQ(got[s].keep_label, expected[s].keep_label) << "step " << s + 1;
    EXPECT_EQ(got[s].drop_label, expected[s].drop_label) << "step " << s + 1;
    EXPECT_EQ(got[s].new_size, expected[s].new_size) << "step " << s + 1;
    EXPECT_TRUE(same_bits(got[s].merge_value, expected[s].merge_value)) << "step " << s + 1;
  }
}

// What the caller holds of its cells during a run: a condensed vector
// worked in place, or a square kept as read.
template <class Value>
struct CallerCells {
  std::vector<Value> condensed;
  BasicProximityMatrix<Value> kept;
  std::span<Value> packed_as_read;
};

template <class Value>
RunCells<Value> cells_in(Form form, const BasicProximityMatrix<Value>& matrix, CallerCells<Value>& caller) {
  switch (form) {
    case Form::square: return SquareCells<Value>{matrix, std::nullopt, std::nullopt};
    case Form::square_from_condensed: {
      const std::vector<Value> cells = upper_cells(matrix);
      const bool finite = std::all_of(cells.begin(), cells.end(), [](Value v) { return std::isfinite(v); });
      return SquareCells<Value>{upper_triangle_only(matrix), finite, std::nullopt};
    }
    case Form::condensed: return CondensedCells<Value>{upper_cells(matrix), matrix.count(), CondensedDiagonal::zero};
    case Form::in_place:
      caller.condensed = upper_cells(matrix);
      return CondensedSpan<Value>{std::span<Value>(caller.condensed), matrix.count(), CondensedDiagonal::zero};
    case Form::kept:
      caller.kept = matrix;
      return KeptSquare<Value>{&caller.kept, inspect_off_diagonal(matrix), &caller.packed_as_read};
  }
  return SquareCells<Value>{};
}

template <class Value>
void check_against_the_engine(Form form, DataKind kind, NanAt nan_at, Limits limits) {
  std::mt19937 random(29 + static_cast<int>(form) * 7 + static_cast<int>(nan_at));
  const BasicProximityMatrix<Value> matrix = random_symmetric<Value>(40, nan_at, random);
  CallerCells<Value> caller;
  RunSettings settings;
  settings.kind = kind;
  settings.limits = limits;
  const RunOutcome outcome = run_clustering<Value>(cells_in(form, matrix, caller), settings);

  const bool nan_off_diagonal = nan_at == NanAt::above_diagonal;
  if (nan_off_diagonal && (limits == Limits::none || form == Form::in_place)) {
    // Refused before any merge, naming the cell; the caller's cells untouched.
    ASSERT_TRUE(outcome.non_finite.has_value());
    EXPECT_EQ(outcome.non_finite->cell.row, 2u);
    EXPECT_EQ(outcome.non_finite->cell.column, 4u);
    EXPECT_TRUE(std::isnan(outcome.non_finite->value));
    EXPECT_TRUE(outcome.steps.empty());
    if (form == Form::in_place) {
      constexpr std::size_t cell_2_4 = 1 * 40 - 1 + (4 - 2 - 1);  // row 2's cells start after row 1's 39
      EXPECT_TRUE(std::isnan(caller.condensed[cell_2_4]));
    }
    return;
  }
  ASSERT_FALSE(outcome.non_finite.has_value());
  BasicProximityMatrix<Value> reference = matrix;
  const HeightScale scale = height_scale_for(kind, reference, std::nullopt);
  const OffDiagonal off_diagonal = inspect_off_diagonal(reference);
  const std::vector<MatrixWarning> warnings = matrix_warnings(reference, kind, off_diagonal);
  const MergeRun run = run_merge_loop(reference, kind, limits);
  expect_same_steps(outcome.steps, run.steps);
  EXPECT_EQ(outcome.stuck_merge, run.stuck_merge);
  EXPECT_TRUE(outcome.complete() || run.stuck_merge != 0);
  EXPECT_TRUE(same_bits(outcome.scale.self(), scale.self()));
  // Cells given above the diagonal only have no diagonal to look wrong.
  if (form != Form::square_from_condensed) {
    EXPECT_EQ(outcome.warnings, warnings);
  }
  if (form == Form::kept) {
    // Finite cells are packed into the square's memory, and the second
    // copy holds them as read; any other square is left as it was.
    if (off_diagonal.finite) {
      EXPECT_TRUE(same_cells<Value>(caller.packed_as_read, upper_cells(matrix)));
    } else {
      EXPECT_TRUE(caller.packed_as_read.empty());
      const std::vector<Value> kept = upper_cells(caller.kept);
      EXPECT_TRUE(same_cells<Value>(kept, upper_cells(matrix)));
    }
  }
}

TEST(CoreRun, EveryFormOfCellsGivesTheEnginesSteps) {
  for (Form form : {Form::square, Form::square_from_condensed, Form::condensed, Form::in_place, Form::kept}) {
    for (DataKind kind : {DataKind::dissimilarity, DataKind::similarity}) {
      for (NanAt nan_at : {NanAt::nowhere, NanAt::above_diagonal, NanAt::on_diagonal}) {
        // Only a square holds a diagonal.
        if (nan_at == NanAt::on_diagonal && form != Form::square && form != Form::kept) continue;
        for (Limits limits : {Limits::none, Limits::legacy}) {
          SCOPED_TRACE(testing::Message() << form_name(form) << ", " << (kind == DataKind::similarity ? "sim" : "dis")
                                          << ", NaN " << static_cast<int>(nan_at) << ", limits "
                                          << static_cast<int>(limits));
          check_against_the_engine<float>(form, kind, nan_at, limits);
          check_against_the_engine<double>(form, kind, nan_at, limits);
        }
      }
    }
  }
}

// The settings reach the engine: a given self-similarity sets the scale,
// a watch that says stop stops the run, and the threads share it without
// changing a step.
TEST(CoreRun, TheSettingsReachTheEngine) {
  std::mt19937 random(30);
  const ProximityMatrix matrix = random_symmetric<float>(60, NanAt::nowhere, random);
  RunSettings settings;
  settings.kind = DataKind::similarity;
  settings.self_similarity = 9.5;
  const RunOutcome alone = run_clustering<float>(SquareCells<float>{matrix, std::nullopt, std::nullopt}, settings);
  EXPECT_EQ(alone.scale.self(), 9.5);

  settings.threads = 3;
  settings.fewest_shared_rows = 8;
  const RunOutcome shared = run_clustering<float>(SquareCells<float>{matrix, std::nullopt, std::nullopt}, settings);
  EXPECT_EQ(shared.threads, 3u);
  expect_same_steps(shared.steps, alone.steps);

  settings.watch = [](std::int32_t done, std::int32_t) { return done < 5; };
  const RunOutcome stopped = run_clustering<float>(SquareCells<float>{matrix, std::nullopt, std::nullopt}, settings);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.complete());
  EXPECT_EQ(stopped.steps.size(), 5u);
}

// Pairs go to the sparse engine, with the certain merge, the note, the
// default self-similarity of the matrix they describe, and a pair given
// twice with two values refused.
TEST(CoreRun, PairsGiveTheSparseEnginesRun) {
  const auto pairs_of = [] {
    ThingPairs<float> pairs;
    pairs.push_back({1, 2, 0.9f});
    pairs.push_back({3, 4, 0.7f});
    pairs.push_back({2, 3, 0.4f});
    pairs.push_back({1, 4, 0.2f});  // left out: at or below the cutoff
    return pairs;
  };
  RunSettings settings;
  settings.kind = DataKind::similarity;
  const RunOutcome outcome = run_clustering<float>(PairCells<float>{pairs_of(), 5, 0.3f}, settings);
  const SparseRun<float> engine = run_sparse_merge_loop(5, pairs_of(), 0.3f, DataKind::similarity, 1);
  expect_same_steps(outcome.steps, engine.steps);
  EXPECT_EQ(outcome.certain_merge, engine.certain_merge);
  EXPECT_EQ(outcome.note.within_cutoff, 3u);
  EXPECT_EQ(outcome.note.beyond_cutoff, 1u);
  EXPECT_EQ(outcome.scale.self(), 1.0);

  ThingPairs<float> twice = pairs_of();
  twice.push_back({2, 1, 0.8f});
  const RunOutcome conflict = run_clustering<float>(PairCells<float>{std::move(twice), 5, 0.3f}, settings);
  ASSERT_TRUE(conflict.conflict.has_value());
  EXPECT_EQ(conflict.conflict->first_index, 0u);
  EXPECT_EQ(conflict.conflict->second_index, 4u);
  EXPECT_FALSE(conflict.complete());
}

}  // namespace
}  // namespace core
