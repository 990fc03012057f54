#pragma once
// Internal to the distances: the table as the kernels read it, and the
// filling of one band of rows, compiled once for every processor, once
// more for processors with AVX2 and once for those with AVX-512 (wider
// lanes, the same operations in the same order, so the same bits).

#include <cstddef>
#include <span>
#include <vector>

#include "core/distances.h"

namespace core::distance_detail {

// The features in use, as the metric reads them (centred on each row's
// mean for correlation), twice: row by row, and feature by feature so that
// the lanes of many pairs load side by side.
struct Prepared {
  Metric metric;
  double p;                     // minkowski's exponent
  std::size_t rows;
  std::size_t features;
  std::vector<double> by_row;   // rows x features
  std::vector<double> by_feature;  // features x rows
  std::vector<double> norms;    // cosine and correlation: each row's Euclidean norm
};

// The table of `features` of the observations (empty: every column) as
// the metric of `measure` reads it.
Prepared prepare(const Observations& observations, const DistanceMeasure& measure, std::span<const std::size_t> features);

// Fills the cells of rows first to last - 1 (all their pairs with later
// rows); `cells` is the whole condensed vector. Returns what the band met.
template <class Value>
DistanceNotes fill_band_baseline(const Prepared& table, std::size_t first, std::size_t last, Value* cells);
template <class Value>
DistanceNotes fill_band_avx2(const Prepared& table, std::size_t first, std::size_t last, Value* cells);
template <class Value>
DistanceNotes fill_band_avx512(const Prepared& table, std::size_t first, std::size_t last, Value* cells);

}  // namespace core::distance_detail
