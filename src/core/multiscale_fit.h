#pragma once
// The fit of the multiscale bootstrap for one group of a tree.
//
// At scale r a replicate draws r times as many features as the data hold;
// BP_r is the share of the replicates of that scale whose tree has the
// group. The z-values -Phi^-1(BP_r) are fitted as v sqrt(r) + c / sqrt(r)
// by least squares, each weighted by the inverse of its variance
// (1 - BP_r) BP_r / (phi(z)^2 nboot_r). From the line:
//   AU = 1 - Phi(v - c), the approximately unbiased p-value,
//   BP = 1 - Phi(v + c), the bootstrap probability at scale 1,
//   SI = 1 - Phi(v - c) / Phi(-c), the selective inference p-value (clamped
//        to [0, 1]),
// with their standard errors from the covariance of (v, c), and pchi, the
// chi-square tail of the weighted residuals on (scales used - 2) degrees
// of freedom, which checks the model.
//
// Only the scales with 0.001 < BP_r < 0.999 are fitted; with fewer than
// three of them there is no fit, and the three p-values are all 0 when the
// mean BP_r over every scale is below 1/2, else all 1.

#include <span>
#include <vector>

namespace core {

struct SupportValues {
  double si = 0;
  double au = 0;
  double bp = 0;
  friend bool operator==(const SupportValues&, const SupportValues&) = default;
};

struct MultiscaleFit {
  SupportValues p;   // the p-values
  SupportValues se;  // their standard errors
  double v = 0;
  double c = 0;
  int degrees = 0;   // scales fitted - 2
  double rss = 0;    // the weighted residual sum of squares
  double pchi = 0;   // 1 with no degree of freedom; 0 without a fit
  bool fitted = false;
  // With a fit: which scales were used, and their r and z-values.
  std::vector<bool> used;
  std::vector<double> used_scales;
  std::vector<double> z_values;
};

// `bp`, `scales` and `replicates` hold one entry per scale: BP_r, r and the
// replicates drawn at r. Throws std::invalid_argument when their lengths
// differ.
MultiscaleFit fit_multiscale(std::span<const double> bp, std::span<const double> scales,
                             std::span<const double> replicates);

}  // namespace core
