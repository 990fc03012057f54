#include "io/matrix_file.h"

#include <algorithm>
#include <span>
#include <vector>

#include "io/read_failure.h"
#include "records/failure_codes.h"
#include "records/record_layer.h"

namespace files {
namespace {

// Any number does: the layer is the reader's own.
constexpr int matrix_unit = 3;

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

ReadError error_of(const std::string& path, const records::Failure& failure, const Progress& progress) {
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
std::size_t value_lines(records::RecordLayer& layer) {
  std::size_t lines = 0;
  while (!layer.at_end_of_data(matrix_unit)) {
    if (!layer.read_record_is_blank(matrix_unit)) ++lines;
  }
  return lines;
}

// One statement for row `progress.row`, as upgma reads it, one item at a
// time so that the reading knows how far it got.
void read_row(const std::string& path, records::RecordLayer& layer, std::span<float> cells, Progress& progress) {
  progress.values = 0;
  layer.begin_read(records::unit(matrix_unit), nullptr);
  for (float& cell : cells) {
    layer.read_item(cell);
    if (progress.values == 0) progress.row_line = layer.current_line();
    if (progress.rows_on_lines && layer.current_line() != progress.row_line) throw short_row(path, progress);
    ++progress.values;
  }
  layer.end_read();
}

// The rows. When N was counted from the lines, the first row is read
// before the N x N cells are had, so that a file of many short lines is
// refused at its first line instead of asking for all that memory.
core::ProximityMatrix read_rows(const std::string& path, records::RecordLayer& layer, Progress& progress) {
  progress.row = 1;
  std::vector<float> first_row(progress.count, 0.0f);
  read_row(path, layer, first_row, progress);
  core::ProximityMatrix matrix(progress.count);
  std::copy(first_row.begin(), first_row.end(), matrix.row(1).begin());
  for (progress.row = 2; progress.row <= progress.count; ++progress.row) {
    read_row(path, layer, matrix.row(progress.row), progress);
  }
  return matrix;
}

}  // namespace

core::ProximityMatrix read_matrix_file(const std::string& path, std::optional<std::size_t> count) {
  records::RecordLayer layer;
  Progress progress;
  try {
    layer.open_unit_for_reading(matrix_unit, path);
    if (count) {
      progress.count = *count;
    } else {
      progress.count = value_lines(layer);
      progress.rows_on_lines = true;
      layer.close_unit(matrix_unit);
      layer.open_unit_for_reading(matrix_unit, path);
      if (progress.count == 0) throw read_error_at(path, 0, 0, "the file holds no values");
    }
    core::ProximityMatrix matrix = read_rows(path, layer, progress);
    layer.close_unit(matrix_unit);
    return matrix;
  } catch (const records::StatementFailed&) {
    throw error_of(path, *layer.failure(), progress);
  }
}

}  // namespace files
