#pragma once
// The standard normal distribution and the chi-square tail that the fit of
// the multiscale bootstrap needs, in double, each to within a few units in
// the last place over the range the fit meets.

namespace core {

// Phi(x): the probability that a standard normal value is at most x.
double normal_cdf(double x);

// phi(x): the standard normal density.
double normal_density(double x);

// Phi^-1(p) for 0 < p < 1 (Wichura's algorithm AS 241, PPND16): minus
// infinity at 0, infinity at 1, NaN outside [0, 1].
double normal_quantile(double p);

// The probability that a chi-square value of `degrees` degrees of freedom
// (1 or more) exceeds x (x >= 0); 1 for x <= 0.
double chi_square_upper_tail(double x, int degrees);

}  // namespace core
