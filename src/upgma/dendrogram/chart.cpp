/*
 * Draws the merge history as a tree of stars that grows down the report. draw_dendrogram reads
 * SORTED.DAT in the order of its records, checks the leaf order and hands both to the label and
 * merge writers. These agree on one rule: leaf position k stands in column margin + spacing * k.
 * The report unit must already be open; it is closed here.
 */
#include "upgma/dendrogram/chart.h"

#include "upgma/cluster/units.h"
#include "upgma/files/capacity.h"
#include "upgma/files/merge_history_file.h"
#include "upgma/files/sorted_file.h"
#include "records/records.h"

namespace dendrogram {
namespace {

using cluster::units::report;
using cluster::units::sorted_input;
using files::capacity;
using files::LeafOrder;
using files::MergeHistory;
using records::ParsedLayout;
using records::parse_layout;
using records::RecordLayer;
using records::Word;

constexpr int widest_line = 135;
constexpr int margin = 5;  // columns 1 to 5: the merge number or blanks

const ParsedLayout title_block = parse_layout("6000('\f', //, 20A4)");
const ParsedLayout label_row = parse_layout("6001(5X,130A1)");
const ParsedLayout stem_row = parse_layout("6002(135A1)");
const ParsedLayout join_row = parse_layout("6003(1X,I3,1X,130A1)");
const ParsedLayout closing_message = parse_layout("4240(3X,'DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.', /, '')");

const Word star = Word::of("*");
const Word blank = Word::of(" ");

using ChartLine = Word[widest_line + 1];  // cells 1 to the line width

void write_cells(RecordLayer& layer, const ChartLine& line, int first, int last) {
  layer.write_items(std::span<const Word>(&line[first], static_cast<std::size_t>(last - first + 1)));
}

// A leaf order read back from disk must name every thing exactly once.
bool is_permutation(const LeafOrder& order, int n) {
  bool seen[capacity + 1] = {};
  for (int p = 1; p <= n; ++p) {
    // The range test comes first, so seen is never indexed outside its table. Without repeats,
    // none can be missing.
    if (order[p] < 1 || order[p] > n || seen[order[p]]) return false;
    seen[order[p]] = true;
  }
  return true;
}

void write_title_block(RecordLayer& layer, const MergeHistory& history) {
  layer.begin_write(records::unit(report), title_block);
  for (const Word& word : history.title) layer.write_item(word);
  layer.end_write();
}

void write_label_rows(RecordLayer& layer, const LeafOrder& order, int n, int spacing, ChartLine& line) {
  for (int row = 1; row <= 3; ++row) {
    for (Word& cell : line) cell = blank;
    // The layout's 5X supplies the margin: cell 8 prints in column 13, right above the stem that
    // draw_merges starts there.
    for (int k = 1; k <= n; ++k) line[spacing * k] = label_digit(order[k], 4 - row);
    layer.begin_write(records::unit(report), label_row);
    write_cells(layer, line, 1, spacing * n);
    layer.end_write();
  }
}

void draw_merges(RecordLayer& layer, const MergeHistory& history, const LeafOrder& order, int spacing) {
  const int n = history.count;
  const int line_width = spacing * n + margin;
  std::int32_t group_column[capacity + 1];
  ChartLine line;
  for (int cell = 1; cell <= widest_line; ++cell) line[cell] = blank;
  for (int k = 1; k <= n; ++k) {
    // Columns are kept by thing number because the pairs name groups by label, not by position.
    group_column[order[k]] = margin + spacing * k;
    line[margin + spacing * k] = star;
  }
  for (int merge = 1; merge <= n - 1; ++merge) {
    layer.begin_write(records::unit(report), stem_row);
    write_cells(layer, line, 1, line_width);
    layer.end_write();

    const int c1 = group_column[history.pairs[merge].first];
    const int c2 = group_column[history.pairs[merge].second];
    // The surviving group must stand left of the absorbed one; a pair naming the same label twice
    // is refused here too.
    if (c1 >= c2) files::refuse_history(layer, sorted_input);
    for (int cell = c1; cell <= c2; ++cell) line[cell] = star;
    layer.begin_write(records::unit(report), join_row);
    layer.write_item(merge);
    write_cells(layer, line, margin + 1, line_width);
    layer.end_write();
    // Clearing the bar also removes both old stems, so the new stem must be set afterwards.
    for (int cell = c1; cell <= c2; ++cell) line[cell] = blank;

    // The joined line stands halfway, the half column dropped.
    const int middle = static_cast<int>(static_cast<double>(c1) + static_cast<double>(c2 - c1) * 0.5);
    // Columns 9 and 13 give 11; 6 and 7 give 6.5, cut to 6. Later pairs name the joined group by
    // its surviving label.
    group_column[history.pairs[merge].first] = middle;
    line[middle] = star;
  }
}

}  // namespace

// Keeps a row within its 130 cells: 65 things at spacing 2 need exactly 130, while 66 would need
// 132.
int column_spacing(int count) {
  int spacing = 1;
  if (count >= 44 && count <= 65) spacing = 2;
  if (count >= 33 && count <= 43) spacing = 3;
  if (count <= 32) spacing = 4;
  return spacing;
}

Word label_digit(int thing, int place) {
  int digit = thing;
  for (int p = 1; p < place; ++p) digit /= 10;
  digit %= 10;
  int higher = thing;
  for (int p = 0; p < place; ++p) higher /= 10;
  // The tens place of 7 has nothing above it and stays blank; that of 100 has a 1 above it and
  // prints 0.
  if (digit == 0 && higher == 0 && place != 1) return blank;
  Word cell = blank;
  cell.chars[0] = static_cast<char>('0' + digit);
  return cell;
}

void draw_dendrogram(RecordLayer& layer) {
  MergeHistory history;
  layer.open_unit(sorted_input, files::sorted_file_name);
  files::read_history_title(layer, sorted_input, history.title);
  // The title goes out before the body is read, so a refused body still leaves the title block in
  // the report.
  write_title_block(layer, history);
  files::read_history_body(layer, sorted_input, history);
  LeafOrder order;
  files::read_leaf_order(layer, sorted_input, history.count, order);
  if (!is_permutation(order, history.count)) files::refuse_history(layer, sorted_input);

  const int spacing = column_spacing(history.count);
  ChartLine line;
  write_label_rows(layer, order, history.count, spacing, line);
  draw_merges(layer, history, order, spacing);

  layer.begin_write(records::console, closing_message);
  layer.end_write();
  layer.close_unit(sorted_input);
  layer.close_unit(report);
}

}  // namespace dendrogram
