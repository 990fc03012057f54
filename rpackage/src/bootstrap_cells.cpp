// The package's door to the multiscale bootstrap: a numeric matrix whose
// columns are the things (R's column-major storage is then the core's
// table of things by features, read in place) in, the tree of the full
// data, the counts of its groups and the fit of each group out. Messages
// are worded on the R side.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/metric_names.h"
#include "hclust_pieces.h"
#include "r_values.h"
#include "system/usable_cpus.h"

namespace {

// pvclust's names: "correlation", "abscor", "uncentered" (1 - x'y /
// sqrt(x'x y'y), the cosine distance), a method of dist(), which pvclust
// takes the distances of the columns with (R's rule for NA), or "given":
// those of `given`, an R function of the rows drawn (none: every row)
// that gives the condensed distances of the columns.
void choose_distance(const std::string& name, SEXP given, core::BootstrapSettings& settings) {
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
  } else if (name == "given" && given != R_NilValue) {
    settings.distance = core::BootstrapDistance::given;
    settings.given = [given](std::span<const std::size_t> features, std::span<double> cells) {
      r_values::Kept rows = r_values::integers(static_cast<R_xlen_t>(features.size()));
      for (std::size_t k = 0; k < features.size(); ++k) {
        INTEGER(rows.get())[static_cast<R_xlen_t>(k)] = static_cast<int>(features[k] + 1);
      }
      const r_values::Kept values = r_values::as(r_values::call(given, rows.get()).get(), REALSXP);
      const auto size = static_cast<std::size_t>(Rf_xlength(values.get()));
      if (size != cells.size()) {
        throw std::invalid_argument("method.dist gave " + std::to_string(size) + " distances, not the " +
                                    std::to_string(cells.size()) + " of the pairs of columns");
      }
      std::copy(REAL(values.get()), REAL(values.get()) + size, cells.begin());
    };
  } else {
    throw std::invalid_argument("no distance named " + name);
  }
}

// The fit of every group, column by column, as msfit's pieces.
r_values::Kept fit_pieces(const core::BootstrapRun& run) {
  const auto groups = static_cast<R_xlen_t>(run.fits.size());
  const auto scales = static_cast<int>(run.plan.scales.size());
  r_values::Kept si = r_values::doubles(groups), au = r_values::doubles(groups), bp = r_values::doubles(groups),
                 se_si = r_values::doubles(groups), se_au = r_values::doubles(groups),
                 se_bp = r_values::doubles(groups), v = r_values::doubles(groups), c = r_values::doubles(groups),
                 pchi = r_values::doubles(groups), rss = r_values::doubles(groups), df = r_values::integers(groups),
                 fitted = r_values::logicals(groups), used = r_values::matrix(LGLSXP, static_cast<int>(groups), scales),
                 z = r_values::matrix(REALSXP, static_cast<int>(groups), scales);
  const auto at = [groups](R_xlen_t g, int s) { return static_cast<R_xlen_t>(s) * groups + g; };
  for (R_xlen_t g = 0; g < groups; ++g) {
    const core::MultiscaleFit& fit = run.fits[static_cast<std::size_t>(g)];
    REAL(si.get())[g] = fit.p.si, REAL(au.get())[g] = fit.p.au, REAL(bp.get())[g] = fit.p.bp;
    REAL(se_si.get())[g] = fit.se.si, REAL(se_au.get())[g] = fit.se.au, REAL(se_bp.get())[g] = fit.se.bp;
    REAL(v.get())[g] = fit.v, REAL(c.get())[g] = fit.c, REAL(pchi.get())[g] = fit.pchi;
    REAL(rss.get())[g] = fit.rss, INTEGER(df.get())[g] = fit.degrees;
    LOGICAL(fitted.get())[g] = fit.fitted;
    std::size_t next = 0;
    for (int s = 0; s < scales; ++s) {
      const bool in = fit.fitted && fit.used[static_cast<std::size_t>(s)];
      LOGICAL(used.get())[at(g, s)] = in;
      REAL(z.get())[at(g, s)] = in ? fit.z_values[next++] : NA_REAL;
    }
  }
  r_values::NamedList pieces;
  pieces.add("si", std::move(si)).add("au", std::move(au)).add("bp", std::move(bp));
  pieces.add("se.si", std::move(se_si)).add("se.au", std::move(se_au)).add("se.bp", std::move(se_bp));
  pieces.add("v", std::move(v)).add("c", std::move(c)).add("pchi", std::move(pchi)).add("rss", std::move(rss));
  pieces.add("df", std::move(df)).add("fitted", std::move(fitted)).add("used", std::move(used)).add("z", std::move(z));
  return pieces.make();
}

r_values::Kept run_pieces(const core::BootstrapRun& run, std::size_t things) {
  const auto scales = static_cast<int>(run.plan.scales.size());
  const auto groups = static_cast<int>(run.counts.groups);
  r_values::Kept used_r = r_values::doubles(scales), sizes = r_values::integers(scales),
                 left_out = r_values::integers(scales), counts = r_values::matrix(INTSXP, groups, scales);
  for (int s = 0; s < scales; ++s) {
    REAL(used_r.get())[s] = run.plan.scales[static_cast<std::size_t>(s)].r;
    INTEGER(sizes.get())[s] = static_cast<int>(run.plan.scales[static_cast<std::size_t>(s)].size);
    INTEGER(left_out.get())[s] = static_cast<int>(run.counts.left_out[static_cast<std::size_t>(s)]);
    for (int g = 0; g < groups; ++g) {
      INTEGER(counts.get())[static_cast<R_xlen_t>(s) * groups + g] =
          static_cast<int>(run.counts.at(static_cast<std::size_t>(g), static_cast<std::size_t>(s)));
    }
  }
  r_values::Kept tree =
      hclust_pieces(things, run.tree, core::HeightScale(core::DataKind::dissimilarity, 0.0), LeafOrder::hclust).make();
  r_values::NamedList pieces;
  pieces.add("tree", std::move(tree)).add("r", std::move(used_r)).add("size", std::move(sizes));
  pieces.add("counts", std::move(counts)).add("left_out", std::move(left_out)).add("fit", fit_pieces(run));
  return pieces.make();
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
extern "C" SEXP upgma_bootstrap_cells(SEXP data, SEXP distance, SEXP r, SEXP nboot, SEXP seed, SEXP threads,
                                      SEXP given) {
  return r_values::entry([&] {
    const r_values::Kept table_values = r_values::as(data, REALSXP), ratios = r_values::as(r, REALSXP);
    core::BootstrapSettings settings;
    settings.ratios.assign(REAL(ratios.get()), REAL(ratios.get()) + Rf_xlength(ratios.get()));
    settings.replicates = static_cast<std::uint64_t>(r_values::number_of(nboot));
    settings.seed = static_cast<std::uint64_t>(r_values::number_of(seed));
    settings.threads = os::threads_or_usable_cpus(static_cast<unsigned>(r_values::whole_number_of(threads)));
    // The replicates ask for R's interrupts on this thread.
    bool interrupted = false;
    settings.watch = [merges_watch = interrupt_watch(interrupted)](std::uint64_t, std::uint64_t) {
      return merges_watch(0, 0);
    };
    const core::ObservationTable table{REAL(table_values.get()), static_cast<std::size_t>(Rf_ncols(table_values.get())),
                                       static_cast<std::size_t>(Rf_nrows(table_values.get()))};
    r_values::NamedList refused;
    try {
      choose_distance(r_values::string_of(distance), given, settings);
      return run_pieces(core::run_bootstrap(table, settings), table.things);
    } catch (const core::BootstrapStopped&) {
      throw r_values::Interrupted();
    } catch (const core::DistanceNotFinite& refusal) {
      return refused
          .add("not_finite", r_values::integers({static_cast<int>(refusal.first), static_cast<int>(refusal.second)}))
          .make();
    } catch (const std::invalid_argument& refusal) {
      return refused.add("error", r_values::string(refusal.what())).make();
    }
  });
}
