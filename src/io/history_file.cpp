#include "io/history_file.h"

#include <array>

#include "io/read_failure.h"
#include "records/editors.h"
#include "records/failure_codes.h"
#include "records/record_layer.h"

namespace io {
namespace {

using records::ParsedLayout;
using records::parse_layout;
using records::RecordLayer;

// The header as upgma's later stages read it back.
const ParsedLayout title_layout = parse_layout("3000(20A4)");
const ParsedLayout count_layout = parse_layout("3001(I3)");
const ParsedLayout kind_layout = parse_layout("3002(A3)");
// The merge value is taken as the eight characters it was written as, so
// that it compares with a value edited the same way.
const ParsedLayout pair_and_value_layout = parse_layout("(2I3,1X,2A4)");

// upgma's tables hold at most 100 things: a larger count is no history of its.
constexpr std::int32_t history_capacity = 100;

using Title = std::array<records::Word, 20>;

template <typename Item>
void read_one(RecordLayer& layer, int unit, const ParsedLayout& layout, Item& item) {
  layer.begin_read(records::unit(unit), &layout);
  layer.read_item(item);
  layer.end_read();
}

void read_title(RecordLayer& layer, int unit, Title& title) {
  layer.begin_read(records::unit(unit), &title_layout);
  for (records::Word& word : title) layer.read_item(word);
  layer.end_read();
}

std::string title_text(const Title& title) {
  std::string text;
  for (const records::Word& word : title) text += word.view();
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What the header reading of a front end has got to.
enum class HeaderPart { title, count, kind };

std::string ended_before(HeaderPart part) {
  switch (part) {
    case HeaderPart::title: return "the file is empty";
    case HeaderPart::count: return "the file ends before the number of things";
    case HeaderPart::kind: return "the file ends before the data kind";
  }
  return {};
}

constexpr int history_unit = 2;  // the front end's layer is its own

// The merge records with one statement, the value fields as text; `read`
// counts the records taken whole.
void read_merge_records(RecordLayer& layer, std::vector<MergeRecord>& merges, std::size_t& read) {
  layer.begin_read(records::unit(history_unit), &pair_and_value_layout);
  for (MergeRecord& merge : merges) {
    records::Word value[2];
    layer.read_item(merge.keep_label);
    layer.read_item(merge.drop_label);
    layer.read_item(value[0]);
    layer.read_item(value[1]);
    merge.value_field = std::string(value[0].view()) + std::string(value[1].view());
    ++read;
  }
  layer.end_read();
}

}  // namespace

std::string merge_value_field(float value) { return records::edit_fixed(value, 8, 3); }

HistoryFile read_history_file(const std::string& path) {
  RecordLayer layer;
  HistoryFile history;
  HeaderPart part = HeaderPart::title;
  try {
    layer.open_unit_for_reading(history_unit, path);
    Title title;
    read_title(layer, history_unit, title);
    history.title = title_text(title);
    part = HeaderPart::count;
    read_one(layer, history_unit, count_layout, history.count);
    part = HeaderPart::kind;
    read_one(layer, history_unit, kind_layout, history.data_kind);
  } catch (const records::StatementFailed&) {
    throw read_error(path, *layer.failure(), 0, ended_before(part));
  }
  if (history.count < 2 || history.count > history_capacity) return history;

  std::vector<MergeRecord> merges(static_cast<std::size_t>(history.count - 1));
  std::size_t read = 0;
  try {
    read_merge_records(layer, merges, read);
    layer.close_unit(history_unit);
    history.merges = std::move(merges);
  } catch (const records::StatementFailed&) {
    history.merges_error = read_error(path, *layer.failure(), 0,
                                      "the file ends after " + std::to_string(read) + " of the " +
                                          std::to_string(merges.size()) + " merge records");
  }
  return history;
}

}  // namespace io
