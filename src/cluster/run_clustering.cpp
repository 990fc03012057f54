/*
 * Holds the console dialogue of a clustering run and passes its answers on. Title, number of
 * things and data kind are asked for in turn, and each answer is copied to the history unit before
 * the next question, so that file opens with three header records ahead of the merge records. The
 * count then sizes the matrix, which is read from its own unit before the merge steps are written.
 */
#include "cluster/run_clustering.h"

#include "cluster/data_kind.h"
#include "cluster/matrix_input.h"
#include "cluster/merge_history.h"
#include "records/records.h"

namespace cluster {
namespace {

using records::console;
using records::ParsedLayout;
using records::RecordLayer;
using records::parse_layout;
using records::Word;

constexpr int merge_history_unit = 2;
constexpr int matrix_unit = 3;
constexpr int report_unit = 7;
// Twenty words of four characters, as in the 20A4 layouts, make a title of 80 characters.
constexpr int title_words = 20;
// The run's tables hold at most 100 things, and a merge needs two.
constexpr int capacity = 100;

const ParsedLayout banner = parse_layout("4000(1X,'Interactive cluster analysis')");
const ParsedLayout title_prompt = parse_layout("4001(/,1X,'What is the problem title? ')");
const ParsedLayout title_answer = parse_layout("4002(20A4)");
const ParsedLayout report_title = parse_layout("6000(20A4)");
const ParsedLayout history_title = parse_layout("2000(20A4)");
const ParsedLayout count_prompt = parse_layout("4003(1X,'How many things are to be clustered? ')");
const ParsedLayout history_count = parse_layout("2001(I3)");
const ParsedLayout kind_prompt = parse_layout("4006(1X,'SIM or DIS data? ')");
const ParsedLayout kind_answer = parse_layout("4007(A3)");
const ParsedLayout history_kind = parse_layout("2002(A3)");
const ParsedLayout closing_line = parse_layout("4008(3X,'OUTPUT STORED ON FILE <OUTPUT.TXT>.')");

void write_message(RecordLayer& layer, const ParsedLayout& layout) {
  layer.begin_write(console, layout);
  layer.end_write();
}

void write_title(RecordLayer& layer, int unit, const ParsedLayout& layout, const Word (&title)[title_words]) {
  layer.begin_write(records::unit(unit), layout);
  for (const Word& word : title) layer.write_item(word);
  layer.end_write();
}

void read_title(RecordLayer& layer, Word (&title)[title_words]) {
  layer.begin_read(console, &title_answer);
  for (Word& word : title) layer.read_item(word);
  layer.end_read();
}

std::int32_t read_group_count(RecordLayer& layer) {
  // Starting at 0 puts a read that stores nothing below the minimum of 2, so it is reported as out
  // of range too.
  std::int32_t count = 0;
  layer.begin_read(console, nullptr);
  layer.read_item(count);
  layer.end_read();
  // The limits themselves are accepted: 2 and 100 pass, 1 and 101 are reported. A count of 100
  // still fits the I3 of the history record.
  if (count < 2 || count > capacity) layer.fail(records::count_out_of_range, records::StatementKind::read, console);
  return count;
}

Word read_data_kind(RecordLayer& layer) {
  Word answer;
  layer.begin_read(console, &kind_answer);
  layer.read_item(answer);
  layer.end_read();
  return answer;
}

}  // namespace

void run_clustering(RecordLayer& layer) {
  layer.open_unit(merge_history_unit, "CLUM.DAT");
  layer.open_unit(matrix_unit, "MATRIX.DAT");
  layer.open_unit(report_unit, "OUTPUT.txt");

  write_message(layer, banner);
  write_message(layer, title_prompt);
  Word title[title_words];
  read_title(layer, title);
  write_title(layer, report_unit, report_title, title);
  write_title(layer, merge_history_unit, history_title, title);

  write_message(layer, count_prompt);
  const std::int32_t count = read_group_count(layer);
  layer.begin_write(records::unit(merge_history_unit), history_count);
  layer.write_item(count);
  layer.end_write();

  write_message(layer, kind_prompt);
  // The answer is recorded as read and interpreted only when the merge steps are started; Dis, for
  // one, then counts as similarity data.
  Word answer = read_data_kind(layer);
  layer.begin_write(records::unit(merge_history_unit), history_kind);
  layer.write_item(answer);
  layer.end_write();

  // Needs the count read above, which sets both how many rows are read and how many values each
  // row takes.
  core::ProximityMatrix matrix(static_cast<std::size_t>(count));
  read_proximity_matrix(layer, matrix, matrix_unit);
  write_merge_steps(layer, matrix, data_kind_of(answer), report_unit, merge_history_unit);

  write_message(layer, closing_line);
  layer.close_unit(merge_history_unit);
  layer.close_unit(matrix_unit);
}

}  // namespace cluster
