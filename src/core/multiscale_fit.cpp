/*
 * Fits a weighted line with two unknowns to the z-values of a group's bootstrap shares and derives
 * p-values, standard errors and a test of the model from it. A first pass picks the usable scales,
 * a second sums the normal equations over them, and a last one takes the residuals. With too few
 * usable scales the mean share alone decides the answer.
 */
#include "core/multiscale_fit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/normal_distribution.h"

namespace core {
namespace {

constexpr double least_bp_fitted = 0.001;  // and at most 1 - this
// Two unknowns are fitted, so three scales leave at least one degree of freedom for the chi-square
// tail.
constexpr std::size_t fewest_scales_fitted = 3;

// A symmetric 2 x 2 matrix.
struct Symmetric2 {
  double a11, a12, a22;
  Symmetric2 inverse() const {
    const double determinant = a11 * a22 - a12 * a12;
    return {a22 / determinant, -a12 / determinant, a11 / determinant};
  }
  // h' A h
  double form(double h1, double h2) const { return h1 * h1 * a11 + 2.0 * h1 * h2 * a12 + h2 * h2 * a22; }
};

// A mean of exactly 0.5 gives 1. `fitted` stays false and the lists of scales stay empty, as the
// result is a fresh one.
MultiscaleFit without_fit(std::span<const double> bp) {
  double sum = 0;
  for (const double value : bp) sum += value;
  MultiscaleFit fit;
  const double all = sum / static_cast<double>(bp.size()) < 0.5 ? 0.0 : 1.0;
  fit.p = {all, all, all};
  return fit;
}

}  // namespace

MultiscaleFit fit_multiscale(std::span<const double> bp, std::span<const double> scales,
                             std::span<const double> replicates) {
  if (bp.size() != scales.size() || bp.size() != replicates.size()) {
    throw std::invalid_argument("the fit needs one BP, one scale and one number of replicates per scale");
  }
  MultiscaleFit fit;
  fit.used.resize(bp.size());
  std::size_t used = 0;
  for (std::size_t s = 0; s < bp.size(); ++s) {
    fit.used[s] = bp[s] > least_bp_fitted && bp[s] < 1.0 - least_bp_fitted;
    used += fit.used[s] ? 1 : 0;
  }
  if (used < fewest_scales_fitted) return without_fit(bp);

  // The weighted normal equations of z = v sqrt(r) + c / sqrt(r).
  std::vector<double> x1, x2, weight;
  Symmetric2 normal{0, 0, 0};
  double b1 = 0, b2 = 0;
  for (std::size_t s = 0; s < bp.size(); ++s) {
    if (!fit.used[s]) continue;
    const double z = -normal_quantile(bp[s]);
    const double density = normal_density(z);
    // The variance of a share, divided by the squared slope of the normal curve at z: a share of
    // 0.5 over 1000 replicates gives 0.25 / (0.3989^2 * 1000), about 0.00157.
    const double variance = ((1.0 - bp[s]) * bp[s]) / (density * density * replicates[s]);
    const double root = std::sqrt(scales[s]);
    x1.push_back(root);
    x2.push_back(1.0 / root);
    weight.push_back(1.0 / variance);
    fit.used_scales.push_back(scales[s]);
    fit.z_values.push_back(z);
    normal.a11 += weight.back() * x1.back() * x1.back();
    normal.a12 += weight.back() * x1.back() * x2.back();
    normal.a22 += weight.back() * x2.back() * x2.back();
    b1 += weight.back() * x1.back() * z;
    b2 += weight.back() * x2.back() * z;
  }
  // The weights are inverse variances, so this inverse both solves for v and c and is their
  // covariance, with no further scaling.
  const Symmetric2 covariance = normal.inverse();
  fit.v = covariance.a11 * b1 + covariance.a12 * b2;
  fit.c = covariance.a12 * b1 + covariance.a22 * b2;
  fit.fitted = true;

  const double z_au = fit.v - fit.c;
  const double z_bp = fit.v + fit.c;
  fit.p.au = normal_cdf(-z_au);
  fit.p.bp = normal_cdf(-z_bp);
  const double selection = normal_cdf(-fit.c);  // the probability that the group is chosen
  const double not_au = normal_cdf(z_au);
  // For v > 0 the ratio exceeds 1 and the clamp gives 0; v = -1, c = 0.5 gives 1 - 0.0668 /
  // 0.3085, about 0.78.
  fit.p.si = std::clamp(1.0 - not_au / selection, 0.0, 1.0);

  fit.se.au = normal_density(z_au) * std::sqrt(covariance.form(1.0, -1.0));
  fit.se.bp = normal_density(z_bp) * std::sqrt(covariance.form(1.0, 1.0));
  // At a clamped end the standard error keeps its default of 0.
  if (fit.p.si > 0.0 && fit.p.si < 1.0) {
    // d1 and -d1 + d2 are the slopes of not_au / selection in v and c; the sign lost from 1 -
    // ratio drops out in the quadratic form.
    const double d1 = normal_density(z_au) / selection;
    const double d2 = not_au * normal_density(fit.c) / (selection * selection);
    fit.se.si = std::sqrt(covariance.form(d1, -d1 + d2));
  }

  // k counts fitted scales only, the order x1, x2, weight and z_values share, not the positions in
  // `bp`.
  for (std::size_t k = 0; k < x1.size(); ++k) {
    const double residual = fit.z_values[k] - (x1[k] * fit.v + x2[k] * fit.c);
    fit.rss += residual * residual * weight[k];
  }
  fit.degrees = static_cast<int>(used) - 2;
  fit.pchi = chi_square_upper_tail(fit.rss, fit.degrees);
  return fit;
}

}  // namespace core
