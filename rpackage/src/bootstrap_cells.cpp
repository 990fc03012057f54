// The package's door to the multiscale bootstrap: a numeric matrix whose
// columns are the things (R's column-major storage is then the core's
// table of things by features, read in place) in, the tree of the full
// data, the counts of its groups and the fit of each group out. Messages
// are worded on the R side.

#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/metric_names.h"
#include "hclust_pieces.h"
#include "system/usable_cpus.h"

namespace {

// pvclust's names: "correlation", "abscor", "uncentered" (1 - x'y /
// sqrt(x'x y'y), the cosine distance), a method of dist(), which pvclust
// takes the distances of the columns with (R's rule for NA), or "given":
// those of `given`, an R function of the rows drawn (none: every row)
// that gives the condensed distances of the columns.
void choose_distance(const std::string& name, const Rcpp::Nullable<Rcpp::Function>& given,
                     core::BootstrapSettings& settings) {
  if (name == "correlation") {
    settings.distance = core::BootstrapDistance::correlation;
  } else if (name == "abscor") {
    settings.distance = core::BootstrapDistance::absolute_correlation;
  } else if (name == "uncentered") {
    settings.distance = core::BootstrapDistance::metric;
    settings.metric.metric = core::Metric::cosine;
  } else if (const std::optional<core::Metric> method = core::r_method(name)) {
    settings.distance = core::BootstrapDistance::metric;
    settings.metric.metric = *method;
  } else if (name == "given" && given.isNotNull()) {
    settings.distance = core::BootstrapDistance::given;
    settings.given = [function = Rcpp::Function(given.get())](std::span<const std::size_t> features,
                                                               std::span<double> cells) {
      Rcpp::IntegerVector rows(features.size());
      for (std::size_t k = 0; k < features.size(); ++k) rows[static_cast<R_xlen_t>(k)] = static_cast<int>(features[k] + 1);
      const Rcpp::NumericVector values(function(rows));
      if (static_cast<std::size_t>(values.size()) != cells.size()) {
        throw std::invalid_argument("method.dist gave " + std::to_string(values.size()) + " distances, not the " +
                                    std::to_string(cells.size()) + " of the pairs of columns");
      }
      std::copy(values.begin(), values.end(), cells.begin());
    };
  } else {
    throw std::invalid_argument("no distance named " + name);
  }
}

// The fit of every group, column by column, as msfit's pieces.
Rcpp::List fit_pieces(const core::BootstrapRun& run) {
  const auto groups = static_cast<R_xlen_t>(run.fits.size());
  const auto scales = static_cast<int>(run.plan.scales.size());
  Rcpp::NumericVector si(groups), au(groups), bp(groups), se_si(groups), se_au(groups), se_bp(groups), v(groups),
      c(groups), pchi(groups), rss(groups);
  Rcpp::IntegerVector df(groups);
  Rcpp::LogicalVector fitted(groups);
  Rcpp::LogicalMatrix used(static_cast<int>(groups), scales);
  Rcpp::NumericMatrix z(static_cast<int>(groups), scales);
  for (R_xlen_t g = 0; g < groups; ++g) {
    const core::MultiscaleFit& fit = run.fits[static_cast<std::size_t>(g)];
    si[g] = fit.p.si, au[g] = fit.p.au, bp[g] = fit.p.bp;
    se_si[g] = fit.se.si, se_au[g] = fit.se.au, se_bp[g] = fit.se.bp;
    v[g] = fit.v, c[g] = fit.c, pchi[g] = fit.pchi, rss[g] = fit.rss, df[g] = fit.degrees;
    fitted[g] = fit.fitted;
    std::size_t next = 0;
    for (int s = 0; s < scales; ++s) {
      const bool in = fit.fitted && fit.used[static_cast<std::size_t>(s)];
      used(static_cast<int>(g), s) = in;
      z(static_cast<int>(g), s) = in ? fit.z_values[next++] : NA_REAL;
    }
  }
  return Rcpp::List::create(Rcpp::Named("si") = si, Rcpp::Named("au") = au, Rcpp::Named("bp") = bp,
                            Rcpp::Named("se.si") = se_si, Rcpp::Named("se.au") = se_au,
                            Rcpp::Named("se.bp") = se_bp, Rcpp::Named("v") = v, Rcpp::Named("c") = c,
                            Rcpp::Named("pchi") = pchi, Rcpp::Named("rss") = rss, Rcpp::Named("df") = df,
                            Rcpp::Named("fitted") = fitted, Rcpp::Named("used") = used, Rcpp::Named("z") = z);
}

Rcpp::List run_pieces(const core::BootstrapRun& run, std::size_t things) {
  const auto scales = static_cast<int>(run.plan.scales.size());
  Rcpp::NumericVector used_r(scales);
  Rcpp::IntegerVector sizes(scales), left_out(scales);
  Rcpp::IntegerMatrix counts(static_cast<int>(run.counts.groups), scales);
  for (int s = 0; s < scales; ++s) {
    used_r[s] = run.plan.scales[static_cast<std::size_t>(s)].r;
    sizes[s] = static_cast<int>(run.plan.scales[static_cast<std::size_t>(s)].size);
    left_out[s] = static_cast<int>(run.counts.left_out[static_cast<std::size_t>(s)]);
    for (int g = 0; g < counts.nrow(); ++g) {
      counts(g, s) = static_cast<int>(run.counts.at(static_cast<std::size_t>(g), static_cast<std::size_t>(s)));
    }
  }
  Rcpp::List tree =
      hclust_pieces(things, run.tree, core::HeightScale(core::DataKind::dissimilarity, 0.0), LeafOrder::hclust);
  return Rcpp::List::create(Rcpp::Named("tree") = tree, Rcpp::Named("r") = used_r, Rcpp::Named("size") = sizes,
                            Rcpp::Named("counts") = counts, Rcpp::Named("left_out") = left_out,
                            Rcpp::Named("fit") = fit_pieces(run));
}

}  // namespace

// The bootstrap of the columns of `data` (a double matrix of features x
// things, NA where missing) with `distance` (a name of choose_distance;
// "given" calls `given` on the calling thread alone):
// `nboot` replicates at each scale of `r`, drawn from `seed` (a whole
// number below 2^53), on at most `threads` threads (0: the CPUs the process may use). Gives
// list(error = message) for input the core refuses, list(not_finite =
// c(first, second)) when the full data's distance between those things
// (columns, from 1) is not a number, else the hclust pieces of the full
// data's tree, the scales and sizes, the counts (groups x scales), the
// replicates left out by scale and the fit.
// [[Rcpp::export]]
Rcpp::List bootstrap_cells(const Rcpp::NumericMatrix& data, const std::string& distance, const Rcpp::NumericVector& r,
                           double nboot, double seed, int threads, Rcpp::Nullable<Rcpp::Function> given) {
  core::BootstrapSettings settings;
  settings.ratios.assign(r.begin(), r.end());
  settings.replicates = static_cast<std::uint64_t>(nboot);
  settings.seed = static_cast<std::uint64_t>(seed);
  settings.threads = os::threads_or_usable_cpus(static_cast<unsigned>(threads));
  // The replicates ask for R's interrupts on this thread.
  bool interrupted = false;
  settings.watch = [merges_watch = interrupt_watch(interrupted)](std::uint64_t, std::uint64_t) {
    return merges_watch(0, 0);
  };
  const core::ObservationTable table{data.begin(), static_cast<std::size_t>(data.ncol()),
                                     static_cast<std::size_t>(data.nrow())};
  try {
    choose_distance(distance, given, settings);
    return run_pieces(core::run_bootstrap(table, settings), table.things);
  } catch (const core::BootstrapStopped&) {
    throw Rcpp::internal::InterruptedException();
  } catch (const core::DistanceNotFinite& refusal) {
    return Rcpp::List::create(Rcpp::Named("not_finite") = Rcpp::IntegerVector::create(
                                  static_cast<int>(refusal.first), static_cast<int>(refusal.second)));
  } catch (const std::invalid_argument& refusal) {
    return Rcpp::List::create(Rcpp::Named("error") = std::string(refusal.what()));
  }
}
