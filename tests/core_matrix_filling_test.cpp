// The front ends' one conversion of their arrays into the core's matrix:
// a condensed vector (in bands of rows past 2,048 things) and a square
// matrix (in tiles of 64), each value rounded once, and the mirror.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/matrix_filling.h"
#include "core/proximity_matrix.h"

namespace core {
namespace {

// The condensed index of cell (r, c), r < c, counted from 0.
std::size_t condensed_index(std::size_t n, std::size_t r, std::size_t c) {
  return (r - 1) * n - (r - 1) * r / 2 + (c - r - 1);
}

// Sizes with a last tile or band of their own length, and one past the
// size from which the vector is converted on several threads.
class FillingSizes : public testing::TestWithParam<std::size_t> {};

TEST_P(FillingSizes, EveryCellOfACondensedVectorLandsAboveTheDiagonalInOrder) {
  const std::size_t n = GetParam();
  std::vector<double> vector(n * (n - 1) / 2);
  for (std::size_t k = 0; k < vector.size(); ++k) vector[k] = static_cast<double>(k) + 0.5;
  ProximityMatrix matrix = ProximityMatrix::for_overwrite(n);
  EXPECT_TRUE(fill_upper_triangle(matrix, [&](std::size_t k) { return vector[k]; }));
  std::size_t wrong = 0;
  for (std::size_t r = 1; r <= n; ++r) {
    wrong += matrix.at(r, r) != 0.0f;
    for (std::size_t c = r + 1; c <= n; ++c) {
      wrong += matrix.at(r, c) != static_cast<float>(vector[condensed_index(n, r, c)]);
    }
  }
  EXPECT_EQ(wrong, 0u);

  mirror_upper_triangle(matrix);
  EXPECT_EQ(inspect_off_diagonal(matrix).symmetric_bit_for_bit, true);
  EXPECT_EQ(matrix.at(n, 1), matrix.at(1, n));
}

TEST_P(FillingSizes, ASquareMatrixStoredByColumnsIsReadCellForCell) {
  const std::size_t n = GetParam();
  // Column-major, as R stores it: cell (r, c) at (c - 1) n + (r - 1).
  std::vector<double> columns(n * n);
  for (std::size_t c = 1; c <= n; ++c) {
    for (std::size_t r = 1; r <= n; ++r) columns[(c - 1) * n + (r - 1)] = static_cast<double>(r * 10000 + c);
  }
  ProximityMatrix matrix = ProximityMatrix::for_overwrite(n);
  EXPECT_TRUE(fill_square(matrix, [&](std::size_t r, std::size_t c) { return columns[(c - 1) * n + (r - 1)]; }));
  std::size_t wrong = 0;
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = 1; c <= n; ++c) wrong += matrix.at(r, c) != static_cast<float>(r * 10000 + c);
  }
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Core, FillingSizes, testing::Values(1, 2, 64, 130, 2050));

// A value that is not finite in single precision is seen wherever it
// lies: in the first band, the last one, or beyond a float's range.
TEST(MatrixFilling, ACellThatIsNotFiniteInSinglePrecisionIsNoted) {
  const std::size_t n = 2050;
  const std::size_t cells = n * (n - 1) / 2;
  for (const std::size_t bad : {std::size_t{0}, cells / 2, cells - 1}) {
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 1e300}) {
      ProximityMatrix matrix = ProximityMatrix::for_overwrite(n);
      EXPECT_FALSE(fill_upper_triangle(matrix, [&](std::size_t k) { return k == bad ? value : 1.0; }))
          << "element " << bad << " = " << value;
    }
  }
  ProximityMatrix square = ProximityMatrix::for_overwrite(70);
  EXPECT_FALSE(fill_square(square, [](std::size_t r, std::size_t c) { return r == 70 && c == 1 ? 1e39 : 0.0; }));
  EXPECT_TRUE(std::isinf(square.at(70, 1)));
}

}  // namespace
}  // namespace core
