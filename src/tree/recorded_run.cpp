/*
 * Reads a run's merge history through one record-layer unit: title, count and kind records in file
 * order, then the merges. Each stage raises its flag only when complete. A failed statement ends
 * the reading, and the caller gets what was gathered so far with a message instead of that
 * exception.
 */
#include "tree/recorded_run.h"

#include "records/editors.h"
#include "records/records.h"

namespace tree {
namespace {

constexpr int history_unit = 2;
constexpr int title_words = 20;
// upgma's tables hold at most 100 things.
constexpr int largest_count = 100;

const records::ParsedLayout title_layout = records::parse_layout("(20A4)");
const records::ParsedLayout count_layout = records::parse_layout("(I3)");
const records::ParsedLayout kind_layout = records::parse_layout("(A3)");
// The merge value is taken as the eight characters it was written as, so
// that it compares with the tree's value edited the same way.
const records::ParsedLayout merge_layout = records::parse_layout("(2I3,1X,2A4)");

std::string without_trailing_blanks(std::string text) {
  // For empty or all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void read_header(records::RecordLayer& layer, RecordedRun& run) {
  records::Word title[title_words];
  layer.begin_read(records::unit(history_unit), &title_layout);
  for (records::Word& word : title) layer.read_item(word);
  layer.end_read();
  for (const records::Word& word : title) run.title += word.view();
  run.title = without_trailing_blanks(run.title);

  layer.begin_read(records::unit(history_unit), &count_layout);
  layer.read_item(run.count);
  layer.end_read();

  layer.begin_read(records::unit(history_unit), &kind_layout);
  layer.read_item(run.kind_answer);
  layer.end_read();
  run.header_read = true;
}

void read_merges(records::RecordLayer& layer, RecordedRun& run) {
  // Relies on the caller's range check: a count of 0 would become a huge size here.
  std::vector<RecordedMerge> merges(run.count - 1);
  // One read covers all the merges: four items use up the layout, which then starts again on the
  // next record.
  layer.begin_read(records::unit(history_unit), &merge_layout);
  for (RecordedMerge& merge : merges) {
    records::Word value[2];
    layer.read_item(merge.keep_label);
    layer.read_item(merge.drop_label);
    layer.read_item(value[0]);
    layer.read_item(value[1]);
    merge.value_field = std::string(value[0].view()) + std::string(value[1].view());
  }
  layer.end_read();
  // Handed over only after the last record, so a failure midway leaves no partial list.
  run.merges = std::move(merges);
  run.merges_read = true;
}

}  // namespace

RecordedRun read_recorded_run(const std::string& path) {
  RecordedRun run;
  records::RecordLayer layer;
  try {
    layer.open_unit(history_unit, path);
    read_header(layer, run);
    // A count outside the range leaves merges_read false without setting failure.
    if (run.count >= 2 && run.count <= largest_count) read_merges(layer, run);
    layer.close_unit(history_unit);
  } catch (const records::StatementFailed&) {
    run.failure = path + ": " + layer.failure()->message;
  }
  return run;
}

std::string merge_value_field(float value) { return records::edit_fixed(value, 8, 3); }

}  // namespace tree
