#include "cluster/run_clustering.h"

#include "cluster/data_kind.h"
#include "cluster/matrix_input.h"
#include "cluster/merge_history.h"
#include "records/records.h"

namespace cluster {
namespace {

using records::console;
using records::ParsedLayout;
using records::parse_layout;
using records::Word;

constexpr int merge_history_unit = 2;
constexpr int matrix_unit = 3;
constexpr int report_unit = 7;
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

void write_message(const ParsedLayout& layout) {
  records::begin_write(console, layout);
  records::end_write();
}

void write_title(int unit, const ParsedLayout& layout, const Word (&title)[title_words]) {
  records::begin_write(records::unit(unit), layout);
  for (const Word& word : title) records::write_item(word);
  records::end_write();
}

void read_title(Word (&title)[title_words]) {
  records::begin_read(console, &title_answer);
  for (Word& word : title) records::read_item(word);
  records::end_read();
}

std::int32_t read_group_count() {
  std::int32_t count = 0;
  records::begin_read(console, nullptr);
  records::read_item(count);
  records::end_read();
  if (count < 2 || count > capacity) {
    records::report_program_failure("Number of things must be from 2 to 100", records::StatementKind::read,
                                    console);
  }
  return count;
}

Word read_data_kind() {
  Word answer;
  records::begin_read(console, &kind_answer);
  records::read_item(answer);
  records::end_read();
  return answer;
}

}  // namespace

void run_clustering() {
  records::open_unit(merge_history_unit, "CLUM.DAT");
  records::open_unit(matrix_unit, "MATRIX.DAT");
  records::open_unit(report_unit, "OUTPUT.txt");

  write_message(banner);
  write_message(title_prompt);
  Word title[title_words];
  read_title(title);
  write_title(report_unit, report_title, title);
  write_title(merge_history_unit, history_title, title);

  write_message(count_prompt);
  const std::int32_t count = read_group_count();
  records::begin_write(records::unit(merge_history_unit), history_count);
  records::write_item(count);
  records::end_write();

  write_message(kind_prompt);
  Word answer = read_data_kind();
  records::begin_write(records::unit(merge_history_unit), history_kind);
  records::write_item(answer);
  records::end_write();

  core::ProximityMatrix matrix(static_cast<std::size_t>(count));
  read_proximity_matrix(matrix, matrix_unit);
  write_merge_steps(matrix, data_kind_of(answer), report_unit, merge_history_unit);

  write_message(closing_line);
  records::close_unit(merge_history_unit);
  records::close_unit(matrix_unit);
}

}  // namespace cluster
