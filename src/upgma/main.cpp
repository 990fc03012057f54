// upgma: hierarchical cluster analysis with group-average linkage.
// The run: the clustering (dialogue, matrix, merges), the leaf ordering,
// the dendrogram chart, then the end of the run.

#include <cfenv>

#include "upgma/cluster/run_clustering.h"
#include "upgma/dendrogram/chart.h"
#include "upgma/dendrogram/leaf_order.h"
#include "records/failure_report.h"
#include "system/folder_lock.h"
#include "records/record_layer.h"

namespace {

// Nearest rounding, every floating-point exception masked: arithmetic never
// traps, so infinities and NaNs flow on into the report. Every expression
// is evaluated in double explicitly in the code, and rounded to float only
// where a value is stored.
void set_numeric_environment() { std::fesetenv(FE_DFL_ENV); }

}  // namespace

// The whole run on `calls`; returns the exit status. Tests run it in process.
int run_program(os::SystemCalls& calls) {
  set_numeric_environment();
  // The run rewrites its files in place: a second run in the same folder
  // waits until this one has ended, its report included.
  const os::FolderLock folder_lock(calls, ".");
  records::RecordLayer layer(calls);
  try {
    cluster::run_clustering(layer);
    dendrogram::order_leaves(layer);
    dendrogram::draw_dendrogram(layer);
    layer.end_run();
  } catch (const records::StatementFailed&) {
    // The failing statement has closed every unit: the files hold what was
    // written before it. Only the report is left, and the status.
    records::write_failure_report(*layer.failure(), calls);
    return -1;
  }
  return 0;
}

#ifndef UPGMA_NO_MAIN
int main() { return run_program(os::posix_system_calls()); }
#endif
