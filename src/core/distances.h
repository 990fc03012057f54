#pragma once
// The distances between observations: the things are the rows of a table
// of numbers, the features its columns, and every pair of rows gives one
// cell of the condensed vector (row 0 with rows 1 to n - 1, then row 1 with
// rows 2 to n - 1, ..., as SciPy's pdist and R's dist lay them out).
//
// Each metric gives, in double, the very value its peer computes: SciPy's
// scipy.spatial.distance.pdist (the metrics without a prefix), R's
// stats::dist (r_) and vegan's vegdist (vegan_bray). A cell's sum runs over
// the features in the peer's order, one rounding per operation as the peer
// rounds, so that the bits agree; the speed comes from computing many
// cells at once (lanes across pairs, never across one pair's features) and
// from threads that each fill their own band of rows. The cells go
// straight into the caller's precision: a cell is rounded once, from the
// peer's double, when a run is single.
//
// The rules for missing values are the peers':
// - SciPy's metrics let a NaN flow into the cell's arithmetic (chebyshev,
//   hamming and jaccard compare rather than compute, so a NaN there is
//   passed over or counts as a mismatch, as in SciPy).
// - R's metrics (r_) pass over a feature where either value is NaN (R's NA
//   and NaN alike) or where their difference is not a number (Inf - Inf),
//   and scale the sum of the features that remain up to all of them (the
//   sum times features / used); a pair with none left is R's NA (the NaN
//   whose lower word is 1954, see r_missing). r_canberra passes over a
//   feature where both values are 0 too; r_binary over one that is not
//   finite, and says so (DistanceNotes).
// - vegan_bray passes over a feature where either value is NaN, without
//   scaling, as vegdist(na.rm = TRUE) does, and sets cells below 1e-15 to
//   0 as vegdist does.

#include <cstddef>
#include <cstdint>
#include <span>

namespace core {

enum class Metric {
  // SciPy's pdist.
  euclidean,
  sqeuclidean,
  cityblock,
  chebyshev,
  minkowski,  // p; p = 1, 2 and +-infinity are cityblock, euclidean and chebyshev, as in SciPy
  cosine,
  correlation,
  canberra,
  braycurtis,
  hamming,
  jaccard,  // a value is true where it is not 0
  // R's dist(): the same arithmetic as SciPy's where no value is missing,
  // apart for their rule for NA.
  r_euclidean,
  r_maximum,
  r_manhattan,
  r_canberra,  // |x - y| / (|x| + |y|), as R computes it since R 3.5.0
  r_binary,
  r_minkowski,  // p, finite and > 0
  // vegan's vegdist(method = "bray"): sum |x - y| / sum (x + y).
  vegan_bray,
};

struct DistanceMeasure {
  Metric metric = Metric::euclidean;
  double p = 2;  // minkowski and r_minkowski only
};

// Row-major: values[r * columns + c] is feature c of thing r. NaN stands
// for R's NA where a metric has a rule for it.
struct Observations {
  const double* values;
  std::size_t rows;
  std::size_t columns;
};

// What a computation met that its peer warns about.
struct DistanceNotes {
  bool non_finite_as_missing = false;  // r_binary: a feature was Inf or -Inf, and was passed over
};

// R's NA_real_: the NaN whose lower word holds 1954; R's identical() tells
// it from any other NaN.
inline constexpr std::uint64_t r_missing_bits = 0x7FF00000000007A2;
double r_missing();

// The number of cells of `rows` things: rows * (rows - 1) / 2.
std::size_t condensed_size(std::size_t rows);

// Fills `cells` (condensed_size(observations.rows) of them) with the
// distances between the rows. `features` are the columns to use, in that
// order, a column as often as it appears (a bootstrap replicate needs no
// copy of the table); empty: every column in order. At most `threads`
// threads (0: no limit but the machine's, as core::threads_to_use; a
// front end resolves its default to the CPUs the process may use), and
// one where threads would not pay; the cells are the same for every count. Throws std::invalid_argument for cells of another size, a
// feature past the last column, or r_minkowski's p not finite and > 0.
template <class Value>
DistanceNotes condensed_distances(const Observations& observations, const DistanceMeasure& measure,
                                  std::span<const std::size_t> features, std::span<Value> cells, unsigned threads);

extern template DistanceNotes condensed_distances<float>(const Observations&, const DistanceMeasure&,
                                                          std::span<const std::size_t>, std::span<float>, unsigned);
extern template DistanceNotes condensed_distances<double>(const Observations&, const DistanceMeasure&,
                                                           std::span<const std::size_t>, std::span<double>, unsigned);

}  // namespace core
