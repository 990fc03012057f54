#include "io/matrix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <span>
#include <vector>

#include "io/read_failure.h"
#include "records/failure_codes.h"
#include "records/record_layer.h"

namespace io {
namespace {

// Any number does: the layer is the reader's own.
constexpr int matrix_unit = 3;

// The record layer's seam over bytes already read: whatever it opens for
// reading is they, so that the layer reads an input that was read once
// (a pipe, standard input) as often as it must. The environment (TABSIZE)
// is the process's, as upgma's is.
class InputSystem final : public records::SystemCalls {
 public:
  explicit InputSystem(std::string_view bytes) : bytes_(bytes) {}

  int open_existing(const char*) override {
    position_ = 0;
    return descriptor;
  }
  int open_or_create(const char*) override { return -EROFS; }
  long read(int, void* buffer, std::size_t size) override {
    const std::size_t given = std::min(size, bytes_.size() - position_);
    if (given == 0) return 0;
    std::memcpy(buffer, bytes_.data() + position_, given);
    position_ += given;
    return static_cast<long>(given);
  }
  long write(int, const void*, std::size_t) override { return -EBADF; }
  int status(int, records::FileStatus& status) override {
    status = {true, false, bytes_.size()};
    return 0;
  }
  int cut(int, std::uint64_t) override { return -EBADF; }
  int close(int) override { return 0; }
  const char* environment(const char* name) override { return records::posix_system_calls().environment(name); }
  int open_folder(const char*) override { return -ENOTDIR; }
  int lock(int) override { return -EBADF; }

 private:
  static constexpr int descriptor = 3;
  std::string_view bytes_;
  std::size_t position_ = 0;
};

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
template <class Value>
void read_row(const std::string& path, records::RecordLayer& layer, std::span<Value> cells, Progress& progress) {
  progress.values = 0;
  layer.begin_read(records::unit(matrix_unit), nullptr);
  for (Value& cell : cells) {
    layer.read_item(cell);
    if (progress.values == 0) progress.row_line = layer.current_line();
    if (progress.rows_on_lines && layer.current_line() != progress.row_line) throw short_row(path, progress);
    ++progress.values;
  }
  layer.end_read();
}

// The rows, each read before room for the next is had, so that the memory
// grows with the rows the file holds, never with a count alone: a file of
// many short lines, or of repeats (N*0) that write a long row in a few
// bytes, is refused where it stops bearing the count out.
template <class Value>
core::BasicProximityMatrix<Value> read_rows(const std::string& path, records::RecordLayer& layer, Progress& progress) {
  const std::size_t n = progress.count;
  std::vector<Value> cells;
  for (progress.row = 1; progress.row <= n; ++progress.row) {
    cells.resize(progress.row * n, Value{0});
    read_row(path, layer, std::span<Value>(cells).subspan((progress.row - 1) * n), progress);
  }
  auto matrix = core::BasicProximityMatrix<Value>::for_overwrite(n);
  std::copy(cells.begin(), cells.end(), matrix.row(1).begin());
  return matrix;
}

}  // namespace

template <class Value>
core::BasicProximityMatrix<Value> read_matrix_file(InputText& input, std::optional<std::size_t> count) {
  const std::string& path = input.path();
  // The record layer reads the text twice when it counts the lines first:
  // it is kept whole.
  const std::string_view bytes = input.bytes_from(0, static_cast<std::size_t>(-1));
  // Every row takes a value and the blank or line end after it.
  if (count && *count > bytes.size() / 2) {
    throw read_error_at(path, 0, 0,
                        std::to_string(*count) + " rows cannot be in " + std::to_string(bytes.size()) +
                            " bytes: each takes at least 2");
  }
  InputSystem system(bytes);
  records::RecordLayer layer(system);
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
    core::BasicProximityMatrix<Value> matrix = read_rows<Value>(path, layer, progress);
    layer.close_unit(matrix_unit);
    return matrix;
  } catch (const records::StatementFailed&) {
    throw error_of(path, *layer.failure(), progress);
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
