/*
 * Runs the merge loop to its end and only then writes its steps, each one as a report line
 * followed by its history record. The data kind steers the loop and also picks the wording of the
 * report lines.
 */
#include "upgma/cluster/merge_history.h"

#include "core/merge_loop.h"
#include "upgma/cluster/units.h"
#include "upgma/files/merge_history_file.h"
#include "records/records.h"

namespace cluster {
namespace {

using records::ParsedLayout;
using records::parse_layout;

// The slash ends an empty record first, so a blank line stands above each report line. F10.3 sets
// a value of 0.5 as 0.500, right-aligned in ten columns.
const ParsedLayout similarity_line = parse_layout(
    "6001(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   SIM = ',F10.3)");
const ParsedLayout dissimilarity_line = parse_layout(
    "6002(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   DIS = ',F10.3)");

// The five items fill the fields by position, so their order must follow both layouts, which
// differ only in SIM and DIS.
void write_report_line(records::RecordLayer& layer, const core::MergeStep& step, const ParsedLayout& report_line) {
  layer.begin_write(records::unit(units::report), report_line);
  layer.write_item(step.keep_label);
  layer.write_item(step.drop_label);
  layer.write_item(step.new_size);
  layer.write_item(step.merge_number);
  layer.write_item(static_cast<float>(step.merge_value));  // upgma stores single precision
  layer.end_write();
}

}  // namespace

void write_merge_steps(records::RecordLayer& layer, core::ProximityMatrix& matrix, core::DataKind kind) {
  const core::MergeRun run = core::run_merge_loop(matrix, kind, core::Limits::legacy);
  const ParsedLayout& report_line = kind == core::DataKind::dissimilarity ? dissimilarity_line : similarity_line;
  for (const core::MergeStep& step : run.steps) {
    write_report_line(layer, step, report_line);
    files::write_merge_record(layer, units::history_output, step);
  }
  // Tested after the loop so that the steps found before the stuck merge are already in both
  // files; 0 means that no merge got stuck.
  if (run.stuck_merge != 0) {
    layer.fail(records::no_pair_within_limits, records::StatementKind::write, records::unit(units::report));
  }
}

}  // namespace cluster
