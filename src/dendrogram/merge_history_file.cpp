/*
 * Carries a merge history between a unit's records and a MergeHistory, one statement each for
 * title, count, kind and pairs. Reading is split in two: the title must be read first, since the
 * body's statements go on from the record after it. Writing uses the same layouts in the same
 * order, so what is written here can be read back here.
 */
#include "dendrogram/merge_history_file.h"

#include "records/records.h"

namespace dendrogram {
namespace {

using records::ParsedLayout;
using records::parse_layout;

const ParsedLayout title_layout = parse_layout("3000(20A4)");
const ParsedLayout count_layout = parse_layout("3001(I3)");
const ParsedLayout kind_layout = parse_layout("3002(A3)");
// One statement moves all the pairs: the format starts again on a new record after every two
// numbers, so each merge has its own line.
const ParsedLayout pair_layout = parse_layout("3003(2I3)");

bool is_label(std::int32_t label, std::int32_t count) { return label >= 1 && label <= count; }

}  // namespace

// Declared not to return, so the callers' checks need no way out of their own after it.
void report_inconsistent_history(records::RecordLayer& layer, int unit) {
  layer.fail(records::inconsistent_history, records::StatementKind::read, records::unit(unit));
}

void read_history_title(records::RecordLayer& layer, int unit, MergeHistory& history) {
  layer.begin_read(records::unit(unit), &title_layout);
  for (records::Word& word : history.title) layer.read_item(word);
  layer.end_read();
}

void read_history_body(records::RecordLayer& layer, int unit, MergeHistory& history) {
  layer.begin_read(records::unit(unit), &count_layout);
  layer.read_item(history.count);
  layer.end_read();
  // Must come before the pairs are read, for the count bounds the index into their table: at 100
  // things the last merge fills pairs[99].
  if (history.count < 2 || history.count > capacity) report_inconsistent_history(layer, unit);

  layer.begin_read(records::unit(unit), &kind_layout);
  layer.read_item(history.data_kind);
  layer.end_read();

  layer.begin_read(records::unit(unit), &pair_layout);
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    layer.read_item(history.pairs[merge].first);
    layer.read_item(history.pairs[merge].second);
  }
  layer.end_read();
  // Only the range is checked here: with 5 things, labels 0 and 6 fail, while a label that is
  // repeated or out of order passes and is left to the leaf order's computation.
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    const core::MergePair& pair = history.pairs[merge];
    if (!is_label(pair.first, history.count) || !is_label(pair.second, history.count)) {
      report_inconsistent_history(layer, unit);
    }
  }
}

void write_merge_history(records::RecordLayer& layer, int unit, const MergeHistory& history) {
  layer.begin_write(records::unit(unit), title_layout);
  for (const records::Word& word : history.title) layer.write_item(word);
  layer.end_write();

  layer.begin_write(records::unit(unit), count_layout);
  layer.write_item(history.count);
  layer.end_write();

  layer.begin_write(records::unit(unit), kind_layout);
  layer.write_item(history.data_kind);
  layer.end_write();

  layer.begin_write(records::unit(unit), pair_layout);
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    layer.write_item(history.pairs[merge].first);
    layer.write_item(history.pairs[merge].second);
  }
  layer.end_write();
}

}  // namespace dendrogram
