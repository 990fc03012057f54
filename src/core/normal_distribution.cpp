/*
 * Evaluates the normal distribution and the chi-square upper tail in closed form on the library's
 * erfc and exp, and inverts the normal distribution with fixed rational approximations. The
 * quantile picks one of three coefficient pairs by how far p lies from one half, then divides the
 * two polynomials of that pair at a shifted variable. The functions keep no state, so they can be
 * called in any order.
 */
#include "core/normal_distribution.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace core {
namespace {

constexpr double inverse_sqrt_two_pi = 0.398942280401432677939946059934;

// Horner's rule on coefficients from the constant term up.
template <int Count>
double polynomial(const double (&coefficients)[Count], double x) {
  double sum = coefficients[Count - 1];
  for (int k = Count - 2; k >= 0; --k) sum = sum * x + coefficients[k];
  return sum;
}

// AS 241's three rational approximations: the centre (|p - 1/2| <= 0.425),
// and the tails in r = sqrt(-log(min(p, 1 - p))) up to 5 and beyond.
constexpr double centre_numerator[] = {3.387132872796366608,   133.14166789178437745, 1971.5909503065514427,
                                       13731.693765509461125,  45921.953931549871457, 67265.770927008700853,
                                       33430.575583588128105,  2509.0809287301226727};
constexpr double centre_denominator[] = {1.0,                   42.313330701600911252, 687.1870074920579083,
                                         5394.1960214247511077, 21213.794301586595867, 39307.89580009271061,
                                         28729.085735721942674, 5226.495278852545925};
constexpr double near_tail_numerator[] = {1.42343711074968357734, 4.6303378461565452959,  5.7694972214606914055,
                                          3.64784832476320460504, 1.27045825245236838258, 0.24178072517745061177,
                                          0.0227238449892691845833, 7.7454501427834140764e-4};
constexpr double near_tail_denominator[] = {1.0,
                                            2.05319162663775882187,
                                            1.6763848301838038494,
                                            0.68976733498510000455,
                                            0.14810397642748007459,
                                            0.0151986665636164571966,
                                            5.475938084995344946e-4,
                                            1.05075007164441684324e-9};
constexpr double far_tail_numerator[] = {6.6579046435011037772,   5.4637849111641143699,
                                         1.7848265399172913358,   0.29656057182850489123,
                                         0.026532189526576123093, 0.0012426609473880784386,
                                         2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double far_tail_denominator[] = {1.0,
                                           0.59983220655588793769,
                                           0.13692988092273580531,
                                           0.0148753612908506148525,
                                           7.868691311456132591e-4,
                                           1.8463183175100546818e-5,
                                           1.4215117583164458887e-7,
                                           2.04426310338993978564e-15};

}  // namespace

// Taking erfc of the negated argument keeps the digits of the lower tail: at x = -10 the result is
// about 7.6e-24, where 0.5 * (1 + erf) would cancel to 0.
double normal_cdf(double x) { return 0.5 * std::erfc(-x * std::numbers::sqrt2 / 2.0); }

double normal_density(double x) { return inverse_sqrt_two_pi * std::exp(-0.5 * x * x); }

double normal_quantile(double p) {
  if (std::isnan(p) || p < 0.0 || p > 1.0) return std::numeric_limits<double>::quiet_NaN();
  // Both ends return before the logarithm below, whose infinity would make the far-tail quotient
  // infinity over infinity, a NaN.
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    // 0.180625 is 0.425 squared, so r runs from 0 at the edge of the centre to 0.180625 at p =
    // 0.5. The factor q carries the sign.
    const double r = 0.180625 - q * q;
    return q * polynomial(centre_numerator, r) / polynomial(centre_denominator, r);
  }
  // The smaller tail goes into the logarithm, so both sides share one approximation of the
  // magnitude and the sign is put back at the end. For p = 0.01, r is about 2.146, the near tail
  // is evaluated at 0.546, and the result is about -2.326.
  double r = std::sqrt(-std::log(q < 0.0 ? p : 1.0 - p));
  double value;
  if (r <= 5.0) {
    r -= 1.6;
    value = polynomial(near_tail_numerator, r) / polynomial(near_tail_denominator, r);
  } else {
    r -= 5.0;
    value = polynomial(far_tail_numerator, r) / polynomial(far_tail_denominator, r);
  }
  return q < 0.0 ? -value : value;
}

// Q(k/2, x/2), the regularised upper incomplete gamma function at a whole
// or half-whole argument, in its closed form: every term is positive, so
// the sum loses nothing to cancellation.
double chi_square_upper_tail(double x, int degrees) {
  if (!(x > 0.0)) return 1.0;
  const double y = x / 2.0;
  const double decay = std::exp(-y);
  double sum = 0.0;
  if (degrees % 2 == 0) {
    double term = 1.0;  // y^j / j!
    // For 4 degrees and x = 6, y is 3 and the terms 1 and 3 give 4 * exp(-3), about 0.199.
    for (int j = 0; j < degrees / 2; ++j) {
      sum += term;
      term *= y / (j + 1);
    }
    return decay * sum;
  }
  double term = 2.0 * std::sqrt(y / std::numbers::pi);  // y^(j - 1/2) / Gamma(j + 1/2), from j = 1
  // With 1 degree the loop does not run and erfc alone is the answer; 5 degrees add the terms j =
  // 1 and 2.
  for (int j = 1; j <= degrees / 2; ++j) {
    sum += term;
    // Gamma(j + 3/2) is (j + 1/2) * Gamma(j + 1/2), hence the divisor.
    term *= y / (j + 0.5);
  }
  return std::erfc(std::sqrt(y)) + decay * sum;
}

}  // namespace core
