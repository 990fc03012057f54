#include "core/distances.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/distance_band.h"
#include "core/fan_out.h"
#include "core/rounding.h"
#include "core/row_bands.h"

namespace core {

double r_missing() { return std::bit_cast<double>(r_missing_bits); }

std::size_t condensed_size(std::size_t rows) { return rows < 2 ? 0 : rows % 2 == 0 ? rows / 2 * (rows - 1) : (rows - 1) / 2 * rows; }

namespace distance_detail {
namespace {

// numpy's sum of a contiguous run of doubles (pairwise_sum in its loops):
// below 8 values one after the other; up to 128 in eight interleaved sums
// joined as a tree, then the rest; beyond, the two halves (cut at a
// multiple of 8) summed apart. SciPy centres a row for the correlation on
// numpy's mean, which adds this sum to 0 and divides by the count.
double numpy_pairwise_sum(const double* values, std::size_t count) {
  if (count < 8) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
  }
  constexpr std::size_t block = 128;
  if (count <= block) {
    double partial[8];
    std::copy(values, values + 8, partial);
    std::size_t i = 8;
    for (; i < count - count % 8; i += 8) {
      for (std::size_t k = 0; k < 8; ++k) partial[k] += values[i + k];
    }
    double sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    for (; i < count; ++i) sum += values[i];
    return sum;
  }
  std::size_t half = count / 2;
  half -= half % 8;
  return numpy_pairwise_sum(values, half) + numpy_pairwise_sum(values + half, count - half);
}

void centre_rows(Prepared& table) {
  const auto count = static_cast<double>(table.features);
  for (std::size_t r = 0; r < table.rows; ++r) {
    double* row = table.by_row.data() + r * table.features;
    const double mean = (0.0 + numpy_pairwise_sum(row, table.features)) / count;
    for (std::size_t f = 0; f < table.features; ++f) row[f] = row[f] - mean;
  }
}

// Each row's norm as SciPy's cosine takes it: the squares summed as its
// dot product is (two interleaved sums, joined, then a last odd feature),
// then the square root.
void take_norms(Prepared& table) {
  table.norms.assign(table.rows, 0.0);
  const std::size_t paired = table.features - table.features % 2;
  for (std::size_t r = 0; r < table.rows; ++r) {
    const double* row = table.by_row.data() + r * table.features;
    double even = 0.0;
    double odd = 0.0;
    for (std::size_t f = 0; f < paired; f += 2) {
      even += row[f] * row[f];
      odd += row[f + 1] * row[f + 1];
    }
    double sum = even + odd;
    if (paired < table.features) sum += row[paired] * row[paired];
    table.norms[r] = std::sqrt(sum);
  }
}

void check(const Observations& observations, const DistanceMeasure& measure, std::span<const std::size_t> features,
           std::size_t cells) {
  if (cells != condensed_size(observations.rows)) {
    throw std::invalid_argument("distances: " + std::to_string(cells) + " cells for " + std::to_string(observations.rows) +
                                " things, which have " + std::to_string(condensed_size(observations.rows)));
  }
  for (const std::size_t feature : features) {
    if (feature >= observations.columns) {
      throw std::invalid_argument("distances: feature " + std::to_string(feature) + " of " +
                                  std::to_string(observations.columns));
    }
  }
  if (measure.metric == Metric::r_minkowski && !(std::isfinite(measure.p) && measure.p > 0)) {
    throw std::invalid_argument("distances: the Minkowski exponent p must be finite and greater than 0");
  }
}

template <class Value>
DistanceNotes fill_band(const Prepared& table, std::size_t first, std::size_t last, Value* cells) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  if (avx512) return fill_band_avx512(table, first, last, cells);
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return fill_band_avx2(table, first, last, cells);
#endif
  return fill_band_baseline(table, first, last, cells);
}

// Threads pay once the pairs' features number a few million.
constexpr double fewest_operations_for_threads = 4e6;

}  // namespace

Prepared prepare(const Observations& observations, const DistanceMeasure& measure, std::span<const std::size_t> features) {
  Prepared table{measure.metric, measure.p, observations.rows, features.empty() ? observations.columns : features.size(), {}, {}, {}};
  table.by_row.resize(table.rows * table.features);
  for (std::size_t r = 0; r < table.rows; ++r) {
    const double* row = observations.values + r * observations.columns;
    double* into = table.by_row.data() + r * table.features;
    if (features.empty()) {
      std::copy(row, row + observations.columns, into);
    } else {
      for (std::size_t f = 0; f < table.features; ++f) into[f] = row[features[f]];
    }
  }
  if (measure.metric == Metric::correlation) centre_rows(table);
  if (measure.metric == Metric::cosine || measure.metric == Metric::correlation) take_norms(table);
  table.by_feature.resize(table.by_row.size());
  for (std::size_t r = 0; r < table.rows; ++r) {
    for (std::size_t f = 0; f < table.features; ++f) table.by_feature[f * table.rows + r] = table.by_row[r * table.features + f];
  }
  return table;
}

}  // namespace distance_detail

template <class Value>
DistanceNotes condensed_distances(const Observations& observations, const DistanceMeasure& measure,
                                  std::span<const std::size_t> features, std::span<Value> cells, unsigned threads) {
  using namespace distance_detail;
  check(observations, measure, features, cells.size());
  const NearestRounding rounding;
  const Prepared table = prepare(observations, measure, features);
  const double operations = static_cast<double>(cells.size()) * static_cast<double>(std::max<std::size_t>(table.features, 1));
  if (threads == 1 || operations < fewest_operations_for_threads) {
    return fill_band(table, 0, table.rows, cells.data());
  }
  // Bands of rows of about as many cells, several a thread, taken as the
  // threads come free, so that one the system holds up leaves little for
  // the others to wait on; each writes only its own rows' cells.
  const std::size_t parts = 8 * static_cast<std::size_t>(threads_to_use(threads));
  std::vector<DistanceNotes> notes(parts);
  for_each_slice(parts, 1, threads, [&](std::size_t first, std::size_t last) {
    for (std::size_t part = first; part < last; ++part) {
      const Band band = triangle_band(table.rows, parts, part);
      notes[part] = fill_band(table, band.first, band.last, cells.data());
    }
  });
  DistanceNotes all;
  for (const DistanceNotes& note : notes) all.non_finite_as_missing |= note.non_finite_as_missing;
  return all;
}

template DistanceNotes condensed_distances<float>(const Observations&, const DistanceMeasure&, std::span<const std::size_t>,
                                                  std::span<float>, unsigned);
template DistanceNotes condensed_distances<double>(const Observations&, const DistanceMeasure&, std::span<const std::size_t>,
                                                   std::span<double>, unsigned);

}  // namespace core
