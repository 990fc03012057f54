// upgma: hierarchical cluster analysis with group-average linkage.
// The run: the clustering (dialogue, matrix, merges), the leaf ordering,
// the dendrogram chart, then the end of the run.

#include <cfenv>

#include "cluster/run_clustering.h"
#include "dendrogram/chart.h"
#include "dendrogram/leaf_order.h"
#include "records/records.h"

namespace {

// Nearest rounding, every floating-point exception masked: arithmetic never
// traps, so infinities and NaNs flow on into the report. Every expression
// is evaluated in double explicitly in the code, and rounded to float only
// where a value is stored.
void set_numeric_environment() { std::fesetenv(FE_DFL_ENV); }

}  // namespace

// The whole run; returns the exit status. Tests run it in process.
int run_program() {
  try {
    set_numeric_environment();
    cluster::run_clustering();
    dendrogram::order_leaves();
    dendrogram::draw_dendrogram();
    records::end_run();
  } catch (const records::RunEnded& ended) {
    return ended.status;
  }
  return 0;  // end_run never returns
}

#ifndef UPGMA_NO_MAIN
int main() { return run_program(); }
#endif
