/*
 * Turns the steps of a merge loop into text records on two units. The loop runs to its end first
 * and hands back its steps; each step then goes out as a readable report line and a compact
 * history record. The data kind both steers the loop and picks the report layout.
 */
#include "cluster/merge_history.h"

#include "records/records.h"

namespace cluster {
namespace {

using records::parse_layout;
using records::ParsedLayout;

const ParsedLayout similarity_line = parse_layout(
    "6001(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   SIM = ',F10.3)");
const ParsedLayout dissimilarity_line = parse_layout(
    "6002(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   DIS = ',F10.3)");
const ParsedLayout merge_record = parse_layout("2003(2I3,1X,F8.3)");

// The items must follow the order of their layout: four integers and a real for the report, two
// integers and a real for the history.
void write_merge_step(records::RecordLayer& layer, const core::MergeStep& step, const ParsedLayout& report_line,
                      int report_unit, int history_unit) {
  layer.begin_write(records::unit(report_unit), report_line);
  layer.write_item(step.keep_label);
  layer.write_item(step.drop_label);
  layer.write_item(step.new_size);
  layer.write_item(step.merge_number);
  layer.write_item(step.merge_value);
  layer.end_write();

  layer.begin_write(records::unit(history_unit), merge_record);
  layer.write_item(step.keep_label);
  layer.write_item(step.drop_label);
  layer.write_item(step.merge_value);
  layer.end_write();
}

}  // namespace

void write_merge_steps(records::RecordLayer& layer, core::ProximityMatrix& matrix, core::DataKind kind, int report_unit,
                       int history_unit) {
  const core::MergeRun run = core::run_merge_loop(matrix, kind, core::Limits::legacy);
  const ParsedLayout& report_line = kind == core::DataKind::dissimilarity ? dissimilarity_line : similarity_line;
  for (const core::MergeStep& step : run.steps) write_merge_step(layer, step, report_line, report_unit, history_unit);
  // Zero means that no merge got stuck. Reporting a failure before the loop above could lose the
  // lines of the merges that did succeed.
  if (run.stuck_merge != 0) {
    layer.fail(records::no_pair_within_limits, records::StatementKind::write, records::unit(report_unit));
  }
}

}  // namespace cluster
