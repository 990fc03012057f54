#include "tree/recorded_run.h"

#include "records/editors.h"
#include "records/records.h"
#include "tree/record_statements.h"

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
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void read_header(RecordedRun& run) {
  records::Word title[title_words];
  records::begin_read(records::unit(history_unit), &title_layout);
  for (records::Word& word : title) records::read_item(word);
  records::end_read();
  for (const records::Word& word : title) run.title += word.view();
  run.title = without_trailing_blanks(run.title);

  records::begin_read(records::unit(history_unit), &count_layout);
  records::read_item(run.count);
  records::end_read();

  records::begin_read(records::unit(history_unit), &kind_layout);
  records::read_item(run.kind_answer);
  records::end_read();
  run.header_read = true;
}

void read_merges(RecordedRun& run) {
  std::vector<RecordedMerge> merges(run.count - 1);
  records::begin_read(records::unit(history_unit), &merge_layout);
  for (RecordedMerge& merge : merges) {
    records::Word value[2];
    records::read_item(merge.keep_label);
    records::read_item(merge.drop_label);
    records::read_item(value[0]);
    records::read_item(value[1]);
    merge.value_field = std::string(value[0].view()) + std::string(value[1].view());
  }
  records::end_read();
  run.merges = std::move(merges);
  run.merges_read = true;
}

}  // namespace

RecordedRun read_recorded_run(const std::string& path) {
  RecordedRun run;
  run.failure = run_record_statements(path, [&] {
    records::open_unit(history_unit, path);
    read_header(run);
    if (run.count >= 2 && run.count <= largest_count) read_merges(run);
    records::close_unit(history_unit);
  });
  return run;
}

std::string merge_value_field(float value) { return records::edit_fixed(value, 8, 3); }

}  // namespace tree
