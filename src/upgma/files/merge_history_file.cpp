/*
 * Writes and reads the records shared by CLUM.DAT and SORTED.DAT, each function taking the unit to
 * work on. The title must be read before the body, since records are taken in sequence. The body
 * read checks the count and labels, so later stages can use them as table indexes; a bad value
 * ends in refuse_history, which does not return.
 */
#include "upgma/files/merge_history_file.h"

#include "records/failure_codes.h"

namespace files {
namespace {

using records::ParsedLayout;
using records::parse_layout;
using records::RecordLayer;

const ParsedLayout written_title = parse_layout("2000(20A4)");
const ParsedLayout written_count = parse_layout("2001(I3)");
const ParsedLayout written_kind = parse_layout("2002(A3)");
// Labels 3 and 4 with value 7.5 fill columns 1 to 6, leave column 7 blank and end 7.500 in column
// 15.
const ParsedLayout written_merge = parse_layout("2003(2I3,1X,F8.3)");

const ParsedLayout title_layout = parse_layout("3000(20A4)");
const ParsedLayout count_layout = parse_layout("3001(I3)");
const ParsedLayout kind_layout = parse_layout("3002(A3)");
// The layout is used again from its start after two items, so each pair takes a record of its own.
// In CLUM.DAT the merge value behind the labels is skipped.
const ParsedLayout pair_layout = parse_layout("3003(2I3)");
void write_one(RecordLayer& layer, int unit, const ParsedLayout& layout, auto item) {
  layer.begin_write(records::unit(unit), layout);
  layer.write_item(item);
  layer.end_write();
}

void write_title(RecordLayer& layer, int unit, const ParsedLayout& layout, const Title& title) {
  layer.begin_write(records::unit(unit), layout);
  for (const records::Word& word : title) layer.write_item(word);
  layer.end_write();
}

template <typename Item>
void read_one(RecordLayer& layer, int unit, const ParsedLayout& layout, Item& item) {
  layer.begin_read(records::unit(unit), &layout);
  layer.read_item(item);
  layer.end_read();
}

bool is_label(std::int32_t label, std::int32_t count) { return label >= 1 && label <= count; }

}  // namespace

void write_history_title(RecordLayer& layer, int unit, const Title& title) {
  write_title(layer, unit, written_title, title);
}

void write_history_count(RecordLayer& layer, int unit, std::int32_t count) {
  write_one(layer, unit, written_count, count);
}

void write_history_kind(RecordLayer& layer, int unit, records::Word answer) {
  write_one(layer, unit, written_kind, answer);
}

void write_merge_record(RecordLayer& layer, int unit, const core::MergeStep& step) {
  layer.begin_write(records::unit(unit), written_merge);
  layer.write_item(step.keep_label);
  layer.write_item(step.drop_label);
  layer.write_item(static_cast<float>(step.merge_value));  // upgma stores single precision
  layer.end_write();
}

// Reported as a failed read although the read itself went through: the values are at fault, not
// the statement.
void refuse_history(RecordLayer& layer, int unit) {
  layer.fail(records::inconsistent_history, records::StatementKind::read, records::unit(unit));
}

void read_history_title(RecordLayer& layer, int unit, Title& title) {
  layer.begin_read(records::unit(unit), &title_layout);
  for (records::Word& word : title) layer.read_item(word);
  layer.end_read();
}

void read_history_body(RecordLayer& layer, int unit, MergeHistory& history) {
  read_one(layer, unit, count_layout, history.count);
  // Must come before the pair loop, which would otherwise run past the table for a count above
  // capacity.
  if (history.count < 2 || history.count > capacity) refuse_history(layer, unit);
  read_one(layer, unit, kind_layout, history.data_kind);

  layer.begin_read(records::unit(unit), &pair_layout);
  for (int merge = 1; merge <= history.count - 1; ++merge) {
    layer.read_item(history.pairs[merge].first);
    layer.read_item(history.pairs[merge].second);
  }
  layer.end_read();
  // Only the range is checked here; whether the pairs form a usable tree is left to the leaf
  // ordering and the chart.
  for (const core::MergePair& pair : history.merge_pairs()) {
    if (!is_label(pair.first, history.count) || !is_label(pair.second, history.count)) refuse_history(layer, unit);
  }
}

// Using the reading layouts lets read_history_title and read_history_body take this copy back just
// as they take CLUM.DAT.
void write_history_copy(RecordLayer& layer, int unit, const MergeHistory& history) {
  write_title(layer, unit, title_layout, history.title);
  write_one(layer, unit, count_layout, history.count);
  write_one(layer, unit, kind_layout, history.data_kind);
  layer.begin_write(records::unit(unit), pair_layout);
  for (const core::MergePair& pair : history.merge_pairs()) {
    layer.write_item(pair.first);
    layer.write_item(pair.second);
  }
  layer.end_write();
}

}  // namespace files
