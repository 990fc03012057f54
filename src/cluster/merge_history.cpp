#include "cluster/merge_history.h"

#include "records/records.h"

namespace cluster {
namespace {

using records::ParsedLayout;
using records::parse_layout;

const ParsedLayout similarity_line = parse_layout(
    "6001(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   SIM = ',F10.3)");
const ParsedLayout dissimilarity_line = parse_layout(
    "6002(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   DIS = ',F10.3)");
const ParsedLayout merge_record = parse_layout("2003(2I3,1X,F8.3)");

class MergeWriter final : public MergeSink {
 public:
  MergeWriter(DataKind kind, int report_unit, int history_unit)
      : report_line_(kind == DataKind::dissimilarity ? dissimilarity_line : similarity_line),
        report_unit_(report_unit),
        history_unit_(history_unit) {}

  void merged(const MergeStep& step) override {
    records::begin_write(records::unit(report_unit_), report_line_);
    records::write_item(step.keep_label);
    records::write_item(step.drop_label);
    records::write_item(step.new_size);
    records::write_item(step.merge_number);
    records::write_item(step.merge_value);
    records::end_write();

    records::begin_write(records::unit(history_unit_), merge_record);
    records::write_item(step.keep_label);
    records::write_item(step.drop_label);
    records::write_item(step.merge_value);
    records::end_write();
  }

 private:
  const ParsedLayout& report_line_;
  int report_unit_;
  int history_unit_;
};

}  // namespace

void write_merge_steps(WorkingStorage& storage, DataKind kind, int report_unit, int history_unit) {
  MergeWriter writer(kind, report_unit, history_unit);
  if (run_merge_loop(storage, kind, writer) != 0) {
    records::report_program_failure("No pair of groups to join within the proximity limits",
                                    records::StatementKind::write, records::unit(report_unit));
  }
}

}  // namespace cluster
