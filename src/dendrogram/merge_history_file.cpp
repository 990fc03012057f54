#include "dendrogram/merge_history_file.h"

#include "records/records.h"

namespace dendrogram {
namespace {

using records::ParsedLayout;
using records::parse_layout;

const ParsedLayout title_layout = parse_layout("3000(20A4)");
const ParsedLayout count_layout = parse_layout("3001(I3)");
const ParsedLayout kind_layout = parse_layout("3002(A3)");
const ParsedLayout pair_layout = parse_layout("3003(2I3)");

bool is_label(std::int32_t label, std::int32_t count) { return label >= 1 && label <= count; }

}  // namespace

void report_inconsistent_history(int unit) {
  records::report_program_failure("Merge history is inconsistent", records::StatementKind::read,
                                  records::unit(unit));
}

void read_history_title(int unit, MergeHistory& history) {
  records::begin_read(records::unit(unit), &title_layout);
  for (records::Word& word : history.title) records::read_item(word);
  records::end_read();
}

void read_history_body(int unit, MergeHistory& history) {
  records::begin_read(records::unit(unit), &count_layout);
  records::read_item(history.count);
  records::end_read();
  if (history.count < 2 || history.count > capacity) report_inconsistent_history(unit);

  records::begin_read(records::unit(unit), &kind_layout);
  records::read_item(history.data_kind);
  records::end_read();

  records::begin_read(records::unit(unit), &pair_layout);
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    records::read_item(history.pairs[merge].first);
    records::read_item(history.pairs[merge].second);
  }
  records::end_read();
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    const core::MergePair& pair = history.pairs[merge];
    if (!is_label(pair.first, history.count) || !is_label(pair.second, history.count)) {
      report_inconsistent_history(unit);
    }
  }
}

void write_merge_history(int unit, const MergeHistory& history) {
  records::begin_write(records::unit(unit), title_layout);
  for (const records::Word& word : history.title) records::write_item(word);
  records::end_write();

  records::begin_write(records::unit(unit), count_layout);
  records::write_item(history.count);
  records::end_write();

  records::begin_write(records::unit(unit), kind_layout);
  records::write_item(history.data_kind);
  records::end_write();

  records::begin_write(records::unit(unit), pair_layout);
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    records::write_item(history.pairs[merge].first);
    records::write_item(history.pairs[merge].second);
  }
  records::end_write();
}

}  // namespace dendrogram
