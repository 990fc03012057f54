// The faults of a matrix told before the merges: how many pairs differ from
// their mirrors and which comes first, a diagonal that belongs to the other
// kind, negative dissimilarities; and none for a matrix without a fault.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/matrix_warnings.h"

namespace {

using core::DataKind;
using core::MatrixFault;
using core::MatrixWarning;

// Distances |r - c| + 1 off the diagonal, 0 on it.
core::ProximityMatrix distances(std::size_t n) {
  core::ProximityMatrix matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = 1; c <= n; ++c) {
      matrix.at(r, c) = r == c ? 0.0f : static_cast<float>(r > c ? r - c : c - r) + 1.0f;
    }
  }
  return matrix;
}

std::vector<MatrixWarning> warnings_of(const core::ProximityMatrix& matrix, DataKind kind) {
  return core::matrix_warnings(matrix, kind, core::inspect_off_diagonal(matrix));
}

TEST(MatrixWarnings, NoneForAMatrixWithoutAFault) {
  EXPECT_TRUE(warnings_of(distances(5), DataKind::dissimilarity).empty());
  // Similarities with their largest values on the diagonal.
  core::ProximityMatrix similarities = distances(5);
  for (std::size_t r = 1; r <= 5; ++r) {
    for (std::size_t c = 1; c <= 5; ++c) similarities.at(r, c) = 10.0f - similarities.at(r, c);
  }
  EXPECT_TRUE(warnings_of(similarities, DataKind::similarity).empty());
  // Negative similarities are no fault; -0 and 0 are the same value.
  similarities.at(2, 3) = similarities.at(3, 2) = -4.0f;
  similarities.at(1, 4) = 0.0f;
  similarities.at(4, 1) = -0.0f;
  EXPECT_TRUE(warnings_of(similarities, DataKind::similarity).empty());
}

// Pairs that differ on either side of the tiles' edges, the first in row
// order found after later ones.
TEST(MatrixWarnings, CountsThePairsThatDifferAndNamesTheFirstInRowOrder) {
  core::ProximityMatrix matrix = distances(150);
  const std::vector<core::Cell> changed = {{64, 65}, {3, 140}, {65, 66}, {130, 2}, {100, 149}};
  for (const core::Cell& cell : changed) matrix.at(cell.row, cell.column) += 0.5f;
  const std::vector<MatrixWarning> warnings = warnings_of(matrix, DataKind::dissimilarity);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].fault, MatrixFault::not_symmetric);
  EXPECT_EQ(warnings[0].pairs, changed.size());
  EXPECT_EQ(warnings[0].cell, (core::Cell{2, 130}));
  EXPECT_EQ(warnings[0].value, 129.0f);
  EXPECT_EQ(warnings[0].other, 129.5f);
  EXPECT_EQ(core::warning_text(warnings[0], DataKind::dissimilarity),
            "is not symmetric: 5 cells above the diagonal differ from their mirrors below it, the first row 2, column "
            "130, which holds 129 where row 130, column 2 holds 129.5; the tree is that of the cells as they stand");
}

struct KindCase {
  const char* what;
  std::vector<float> cells;  // row by row, 3 x 3
  DataKind kind;
  bool warned;
};

const KindCase kind_cases[] = {
    {"correlations as dissimilarities", {1, 0.5f, 0.2f, 0.5f, 1, 0.3f, 0.2f, 0.3f, 1}, DataKind::dissimilarity, true},
    {"distances as similarities", {0, 5, 2, 5, 0, 3, 2, 3, 0}, DataKind::similarity, true},
    {"distances as dissimilarities", {0, 5, 2, 5, 0, 3, 2, 3, 0}, DataKind::dissimilarity, false},
    {"one row that fits its kind", {1, 0.5f, 0.2f, 0.5f, 1, 0.3f, 0.2f, 0.3f, 0.1f}, DataKind::dissimilarity, false},
    {"a diagonal equal to a cell", {1, 1, 0.2f, 1, 1, 0.3f, 0.2f, 0.3f, 1}, DataKind::dissimilarity, false},
    {"a NaN on the diagonal", {0, 5, 2, 5, std::numeric_limits<float>::quiet_NaN(), 3, 2, 3, 0}, DataKind::similarity, false},
};

TEST(MatrixWarnings, AKindLooksWrongWhenEveryDiagonalLiesBeyondItsRow) {
  for (const KindCase& c : kind_cases) {
    SCOPED_TRACE(c.what);
    core::ProximityMatrix matrix(3);
    for (std::size_t k = 0; k < 9; ++k) matrix.at(k / 3 + 1, k % 3 + 1) = c.cells[k];
    const std::vector<MatrixWarning> warnings = warnings_of(matrix, c.kind);
    const bool warned = !warnings.empty() && warnings[0].fault == MatrixFault::kind_looks_wrong;
    EXPECT_EQ(warned, c.warned);
  }
  core::ProximityMatrix correlations(2);
  correlations.at(1, 1) = correlations.at(2, 2) = 1.0f;
  correlations.at(1, 2) = correlations.at(2, 1) = 0.25f;
  const std::vector<MatrixWarning> warnings = warnings_of(correlations, DataKind::dissimilarity);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(core::warning_text(warnings[0], DataKind::dissimilarity),
            "looks like similarities, not dissimilarities: in every row the diagonal is above every other cell, as row "
            "1, column 1 holds 1 and the largest other cell of its row 0.25");
}

// A condensed vector has no diagonal and no lower triangle to compare.
TEST(MatrixWarnings, ACondensedVectorIsReadAboveTheDiagonalOnly) {
  core::ProximityMatrix upper(3);
  upper.at(1, 2) = 4.0f;
  upper.at(1, 3) = 2.0f;
  upper.at(2, 3) = -1.0f;
  const std::vector<MatrixWarning> warnings = core::matrix_warnings(
      upper, DataKind::dissimilarity, core::OffDiagonal{true, true}, core::CellsGiven::condensed);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].fault, MatrixFault::negative_dissimilarity);
  EXPECT_EQ(warnings[0].cell, (core::Cell{2, 3}));
  EXPECT_TRUE(core::matrix_warnings(upper, DataKind::similarity, core::OffDiagonal{true, true},
                                    core::CellsGiven::condensed)
                  .empty());
}

// Cells in SciPy's order name the row and column they stand for.
TEST(MatrixWarnings, ACondensedVectorNamesTheCellOfItsFirstNegative) {
  // Four things: 1-2, 1-3, 1-4, 2-3, 2-4, 3-4.
  const struct {
    std::size_t place;
    core::Cell cell;
  } places[] = {{0, {1, 2}}, {2, {1, 4}}, {3, {2, 3}}, {5, {3, 4}}};
  for (const auto& c : places) {
    std::vector<float> cells(6, 1.0f);
    cells[c.place] = -2.0f;
    const std::vector<MatrixWarning> warnings = core::condensed_warnings<float>(cells, 4, DataKind::dissimilarity);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].cell, c.cell) << c.place;
    EXPECT_TRUE(core::condensed_warnings<float>(cells, 4, DataKind::similarity).empty());
  }
  EXPECT_TRUE(core::condensed_warnings<float>(std::vector<float>(6, 0.0f), 4, DataKind::dissimilarity).empty());
}

}  // namespace
