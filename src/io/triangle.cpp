/*
 * Reads a triangle in two stages. parse_triangle turns the text of one slice into values and line
 * lengths, with places relative to the slice, and stops at its first fault. TriangleAssembly needs
 * the slices in file order: it converts places to those of the file, checks each line's length
 * against its number and appends the cells. Once all lines are in, matrix() derives N from their
 * count and fills the square.
 */
#include "io/triangle.h"

#include "io/input_text.h"
#include "io/numbers.h"
#include "io/sliced_text.h"

namespace io {
namespace {

// Whether the square of `count` things fits in memory_to_hold(): a stream
// of ever longer lines that never ends is refused there, not when the
// memory runs out.
template <class Value>
bool square_can_be_held(std::size_t count) {
  // Dividing twice avoids the overflow that count * count could bring; count must not be 0. With
  // room for 100 values, 10 passes (100 / 10 = 10) and 11 does not (100 / 11 = 9).
  return count <= memory_to_hold() / sizeof(Value) / count;
}

struct TriangleLine {
  Place start;
  std::size_t values;
};

// The lines of one slice that hold values, up to its first fault.
template <class Value>
struct TriangleSlice {
  std::vector<Value> cells;
  std::vector<TriangleLine> lines;
  std::optional<SliceFault> fault;
  Place fault_line_start;  // of the line that holds the fault
  bool continues() const { return false; }
};

template <class Value>
void parse_triangle(std::string_view text, TriangleSlice<Value>& slice) {
  SliceCursor cursor(text);
  while (cursor.skip_to_content()) {
    const Place start = cursor.place();
    std::size_t values = 0;
    // The `continue` of both successful conversions still runs the loop's step, which skips blanks
    // and counts the value.
    for (; cursor.peek() != '\n'; cursor.skip_blanks(), ++values) {
      const Place place = cursor.place();
      const std::string_view word = cursor.take_word();
      std::optional<std::string> problem;
      if (const std::optional<double> plain = plain_decimal(word)) {
        slice.cells.push_back(static_cast<Value>(*plain));
        continue;
      }
      if (word.size() > longest_field) {
        problem = "a field longer than " + std::to_string(longest_field) + " bytes";
      } else if (Conversion<Value> conversion = convert_value<Value>(word); conversion.value) {
        slice.cells.push_back(*conversion.value);
        continue;
      } else {
        problem = std::move(conversion.problem);
      }
      // The unfinished line is not added to lines, though its earlier values stay in cells; take()
      // throws before it would append them.
      slice.fault = SliceFault{place, std::move(*problem)};
      slice.fault_line_start = start;
      return;
    }
    cursor.take();
    slice.lines.push_back({start, values});
  }
}

template <class Value>
core::BasicProximityMatrix<Value> matrix_of(const std::vector<Value>& cells, std::size_t count, bool with_diagonal) {
  core::BasicProximityMatrix<Value> matrix(count);
  // k walks the cells row by row. Without a diagonal, the cells 5, 6, 7 for N = 3 go to (2,1),
  // (3,1) and (3,2), each mirrored above; row 1 takes none.
  std::size_t k = 0;
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = 1; c < r; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = cells[k];
    if (with_diagonal) matrix.at(r, r) = cells[k++];
  }
  return matrix;
}

// The slices' lines one after another, checked as one reading checks them.
template <class Value>
class TriangleAssembly {
 public:
  TriangleAssembly(const std::string& path, bool with_diagonal) : path_(path), with_diagonal_(with_diagonal) {}

  void take(TriangleSlice<Value>& slice, std::size_t first_line) {
    for (const TriangleLine& line : slice.lines) {
      const Place start = file_place(line.start, first_line);
      check_room(start);
      ++lines_;
      // Line k holds k values in both forms, so one test serves both: a third line with 2 values
      // is refused.
      if (line.values != lines_) {
        throw read_error_at(path_, start,
                            "the line holds " + count_text(line.values, "value") + ": line " + std::to_string(lines_) +
                                " of a triangle holds " + std::to_string(lines_));
      }
      last_ = start;
    }
    // Complete lines before the fault are checked first, so a wrong length earlier in the file is
    // reported ahead of a bad field after it.
    if (slice.fault) {
      check_room(file_place(slice.fault_line_start, first_line));
      throw read_error_at(path_, file_place(slice.fault->place, first_line), slice.fault->message);
    }
    cells_.insert(cells_.end(), slice.cells.begin(), slice.cells.end());
  }

  MatrixInput<Value> matrix() const {
    if (lines_ == 0) throw read_error_at(path_, Place{}, "the file holds no values");
    // Four lines give N = 4 with the diagonal and N = 5 without. Only a single line with the
    // diagonal can therefore fail the test for 2 things.
    const std::size_t count = with_diagonal_ ? lines_ : lines_ + 1;
    if (count < 2) {
      throw read_error_at(path_, last_, "a matrix of " + count_text(count, "thing") + ": clustering needs at least 2");
    }
    return {matrix_of(cells_, count, with_diagonal_), {}};
  }

 private:
  // Before a line is read: whether the square it would make can be held.
  void check_room(Place start) const {
    // lines_ does not yet count the line at hand, hence the extra one. The first line asks for a
    // square of 1 or 2, never 0.
    if (!square_can_be_held<Value>(with_diagonal_ ? lines_ + 1 : lines_ + 2)) {
      throw read_error_at(path_, start, matrix_beyond_memory("more than " + count_text(lines_, "line")));
    }
  }

  // A reference, so the path must outlive the assembly.
  const std::string& path_;
  bool with_diagonal_;
  std::vector<Value> cells_;
  std::size_t lines_ = 0;
  Place last_;
};

}  // namespace

template <class Value>
MatrixInput<Value> read_triangle(InputText& input, bool with_diagonal, const Slicing& slicing, bool last) {
  TriangleAssembly<Value> assembly(input.path(), with_diagonal);
  // The first callback touches only its own slice; the second changes the shared assembly.
  read_in_slices<TriangleSlice<Value>>(
      input, slicing, last,
      [](std::string_view text, SliceSpot, TriangleSlice<Value>& slice) { parse_triangle(text, slice); },
      [&assembly](TriangleSlice<Value>& slice, std::size_t first_line, std::string_view) {
        assembly.take(slice, first_line);
      });
  return assembly.matrix();
}

template MatrixInput<float> read_triangle(InputText&, bool, const Slicing&, bool);
template MatrixInput<double> read_triangle(InputText&, bool, const Slicing&, bool);

}  // namespace io
