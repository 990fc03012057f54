#include "io/matrix_file.h"

#include <algorithm>
#include <string_view>
#include <span>
#include <vector>

#include "io/read_failure.h"
#include "records/failure_codes.h"
#include "records/free_form_rows.h"

namespace io {
namespace {

// How far a reading got, for the words of a reading that stops.
struct Progress {
  std::size_t count = 0;       // N
  bool rows_on_lines = false;  // N counted from the lines: each row on a line of its own
  std::size_t row = 0;         // the row being read, from 1
  std::size_t values = 0;      // the values of that row read so far
  std::size_t row_line = 0;    // the line of its first value
};

std::string number(std::size_t n) { return std::to_string(n); }

ReadError short_row(const std::string& path, const Progress& progress) {
  return read_error_at(path, progress.row_line, 0,
                       "the line holds " + number(progress.values) + " of the " + number(progress.count) +
                           " values of row " + number(progress.row));
}

ReadError error_of(const std::string& path, const records::FreeFormRows::Error& error, const Progress& progress) {
  const records::Failure failure{records::FailureKind::program, error.code, records::failure_message(error.code),
                                 records::FailedStatement{records::StatementKind::read, records::unit(1)},
                                 error.place};
  if (failure.code == records::read_past_end_of_file && progress.values > 0 && progress.rows_on_lines) {
    return short_row(path, progress);
  }
  std::string ended = progress.values == 0
                          ? "the file ends after " + number(progress.row - 1) + " of " + number(progress.count) + " rows"
                          : "the file ends in row " + number(progress.row) + " after " + number(progress.values) +
                                " of its " + number(progress.count) + " values";
  return read_error(path, failure, 0, std::move(ended));
}

// The lines that hold anything but blanks, read to the end of the file.
std::size_t value_lines(records::FreeFormRows& rows) {
  std::size_t lines = 0;
  while (!rows.at_end()) {
    if (!rows.next_line_is_blank()) ++lines;
  }
  return lines;
}

// One statement for row `progress.row`, as upgma reads it, one item at a
// time so that the reading knows how far it got. Once a slash ends the row
// the rest of its cells keep what they hold, and nothing more is read.
template <class Value>
void read_row(const std::string& path, records::FreeFormRows& rows, std::span<Value> cells, Progress& progress) {
  progress.values = 0;
  rows.begin_row();
  for (Value& cell : cells) {
    rows.read_value(cell);
    if (progress.values == 0) progress.row_line = rows.line();
    if (progress.rows_on_lines && rows.line() != progress.row_line) throw short_row(path, progress);
    if (rows.row_ended()) return;
    ++progress.values;
  }
}

// Every row of the text, row r into the cells `cells_of(r)` gives.
template <class Value, class CellsOf>
void read_rows(const std::string& path, std::string_view bytes, Progress& progress, CellsOf cells_of) {
  records::FreeFormRows rows(bytes);
  for (progress.row = 1; progress.row <= progress.count; ++progress.row) {
    read_row<Value>(path, rows, cells_of(progress.row), progress);
  }
}

// Whether the text could write every cell of the square as a value of its
// own, a character and a blank each at least: then the cells cost no more
// than the text does.
bool text_holds_square(std::size_t count, std::size_t bytes) { return count == 0 || count <= bytes / 2 / count; }

// The square, asked for only once the text bears out its count. Rows
// ended by a slash, or written by a repeat (N*0), take a few bytes each,
// so a short text can claim a large square: such a text is read through
// once into the cells of one row first, and a text that stops short of
// its count is refused with the memory of that row alone.
template <class Value>
core::BasicProximityMatrix<Value> read_square(const std::string& path, std::string_view bytes, Progress& progress) {
  const std::size_t n = progress.count;
  if (!text_holds_square(n, records::size_with_last_line_end(bytes))) {
    std::vector<Value> row(n);
    read_rows<Value>(path, bytes, progress, [&](std::size_t) { return std::span<Value>(row); });
  }
  auto matrix = core::BasicProximityMatrix<Value>::for_overwrite(n);
  read_rows<Value>(path, bytes, progress, [&](std::size_t r) {
    const std::span<Value> cells = matrix.row(r);
    // The zero that a null value or a slash leaves in a cell.
    std::fill(cells.begin(), cells.end(), Value{0});
    return cells;
  });
  return matrix;
}

}  // namespace

template <class Value>
core::BasicProximityMatrix<Value> read_matrix_file(InputText& input, std::optional<std::size_t> count) {
  const std::string& path = input.path();
  // The text may be read more than once (its lines counted first, its rows
  // read through before their square is had): it is kept whole.
  const std::string_view bytes = input.bytes_from(0, static_cast<std::size_t>(-1));
  // Every row takes a value and the blank or line end after it (a last
  // line without its line end is read as if it had one).
  const std::size_t size = records::size_with_last_line_end(bytes);
  if (count && *count > size / 2) {
    throw read_error_at(path, 0, 0,
                        std::to_string(*count) + " rows cannot be in " + std::to_string(bytes.size()) +
                            " bytes: each takes at least 2");
  }
  Progress progress;
  try {
    if (count) {
      progress.count = *count;
    } else {
      records::FreeFormRows lines(bytes);
      progress.count = value_lines(lines);
      progress.rows_on_lines = true;
      if (progress.count == 0) throw read_error_at(path, 0, 0, "the file holds no values");
    }
    return read_square<Value>(path, bytes, progress);
  } catch (const records::FreeFormRows::Error& error) {
    throw error_of(path, error, progress);
  }
}

template <class Value>
core::BasicProximityMatrix<Value> read_matrix_file(const std::string& path, std::optional<std::size_t> count) {
  InputText input(path);
  return read_matrix_file<Value>(input, count);
}

template core::ProximityMatrix read_matrix_file(InputText&, std::optional<std::size_t>);
template core::DoubleProximityMatrix read_matrix_file(InputText&, std::optional<std::size_t>);
template core::ProximityMatrix read_matrix_file(const std::string&, std::optional<std::size_t>);
template core::DoubleProximityMatrix read_matrix_file(const std::string&, std::optional<std::size_t>);

}  // namespace io
