/*
 * Holds the console dialogue of the clustering run and carries its answers through to the merges.
 * Each answer is copied to the history file as soon as it is read, which builds that file's header
 * in the order title, count, kind. The count then sizes the matrix, the matrix is read, and the
 * merge loop works on it and adds its records after the header.
 */
#include "upgma/cluster/run_clustering.h"

#include "upgma/cluster/data_kind.h"
#include "upgma/cluster/merge_history.h"
#include "upgma/cluster/units.h"
#include "upgma/files/capacity.h"
#include "upgma/files/matrix_file.h"
#include "upgma/files/merge_history_file.h"
#include "records/records.h"

namespace cluster {
namespace {

using records::console;
using records::ParsedLayout;
using records::parse_layout;
using records::RecordLayer;
using records::Word;

const ParsedLayout banner = parse_layout("4000(1X,'Interactive cluster analysis')");
const ParsedLayout title_prompt = parse_layout("4001(/,1X,'What is the problem title? ')");
// Twenty words of four characters take up the 80 characters of a title; the report uses the same
// shape, so the title comes out as it was read.
const ParsedLayout title_answer = parse_layout("4002(20A4)");
const ParsedLayout report_title = parse_layout("6000(20A4)");
const ParsedLayout count_prompt = parse_layout("4003(1X,'How many things are to be clustered? ')");
const ParsedLayout kind_prompt = parse_layout("4006(1X,'SIM or DIS data? ')");
const ParsedLayout kind_answer = parse_layout("4007(A3)");
const ParsedLayout closing_line = parse_layout("4008(3X,'OUTPUT STORED ON FILE <OUTPUT.TXT>.')");

// For layouts of fixed text only: with no items between begin and end, the literals alone are
// written.
void write_message(RecordLayer& layer, const ParsedLayout& layout) {
  layer.begin_write(console, layout);
  layer.end_write();
}

void read_title(RecordLayer& layer, files::Title& title) {
  layer.begin_read(console, &title_answer);
  for (Word& word : title) layer.read_item(word);
  layer.end_read();
}

void write_report_title(RecordLayer& layer, const files::Title& title) {
  layer.begin_write(records::unit(units::report), report_title);
  for (const Word& word : title) layer.write_item(word);
  layer.end_write();
}

// The run's tables hold at most `capacity` things, and a merge needs two.
std::int32_t read_group_count(RecordLayer& layer) {
  std::int32_t count = 0;
  // No layout means a free-form read, so the number need not stand in fixed columns.
  layer.begin_read(console, nullptr);
  layer.read_item(count);
  layer.end_read();
  // 2 and 100 pass, 1 and 101 fail. The test stands before the count goes into the history and
  // before it is cast to an unsigned size, where a negative number would turn into a huge one.
  if (count < 2 || count > files::capacity) {
    layer.fail(records::count_out_of_range, records::StatementKind::read, console);
  }
  return count;
}

// Returns the answer as typed, without judging it: the history gets these characters, and
// data_kind_of interprets them only when the merges start.
Word read_data_kind(RecordLayer& layer) {
  Word answer;
  layer.begin_read(console, &kind_answer);
  layer.read_item(answer);
  layer.end_read();
  return answer;
}

}  // namespace

void run_clustering(RecordLayer& layer) {
  // All three units must be connected before the dialogue, since the title already goes to the
  // report and the history.
  layer.open_unit(units::history_output, files::merge_history_name);
  layer.open_unit(units::matrix, files::matrix_file_name);
  layer.open_unit(units::report, "OUTPUT.txt");

  write_message(layer, banner);
  write_message(layer, title_prompt);
  files::Title title;
  read_title(layer, title);
  write_report_title(layer, title);
  files::write_history_title(layer, units::history_output, title);

  write_message(layer, count_prompt);
  const std::int32_t count = read_group_count(layer);
  files::write_history_count(layer, units::history_output, count);

  write_message(layer, kind_prompt);
  const Word answer = read_data_kind(layer);
  files::write_history_kind(layer, units::history_output, answer);

  // Not filled with zeros beforehand: the reading writes every cell.
  auto matrix = core::ProximityMatrix::for_overwrite(static_cast<std::size_t>(count));
  // The matrix has no defined content until this returns, so the merges must come after it.
  files::read_matrix_rows(layer, units::matrix, matrix);
  write_merge_steps(layer, matrix, data_kind_of(answer));

  write_message(layer, closing_line);
  // The leaf ordering connects units 2 and 3 to other files, so both are released here; the
  // report's unit is left open on purpose for the chart.
  layer.close_unit(units::history_output);
  layer.close_unit(units::matrix);
}

}  // namespace cluster
