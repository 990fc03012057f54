#include "io/delimited.h"

#include <algorithm>
#include <optional>

#include "io/delimited_rows.h"

namespace io {
namespace {

// Fields a line of a square of values can hold in `bytes`: N values in each
// of N rows, each value a byte and a separator at least, and a name first.
std::size_t most_fields(std::size_t bytes) {
  std::size_t n = 1;
  while ((n + 1) * (n + 1) <= bytes / 2 + 1) ++n;
  return n + 1;
}

// The rows below the first line, slice after slice: each row's first
// field, and the values of fields 2 to F of its rows in each slice's own
// block, so that the slices' values are moved only into the matrix.
template <class Value>
struct Body {
  std::vector<Field> first_fields;
  std::vector<std::vector<Value>> blocks;
  std::size_t width = 0;  // F, the fields of every row
  Place first_place;
};

// The slices' rows one after another, checked as one reading checks them,
// and the matrix they make.
template <class Value>
class DelimitedAssembly {
 public:
  DelimitedAssembly(const std::string& path, Separator separator, std::size_t bytes)
      : path_(path), decimal_mark_(decimal_mark_of(separator)), bytes_(bytes), most_rows_(most_fields(bytes)) {}

  void take(DelimitedSlice<Value>& slice, std::size_t first_line) {
    if (slice.leading) {
      for (Field& field : *slice.leading) field.place = file_place(field.place, first_line);
      first_ = std::move(slice.leading);
    }
    for (Field& field : slice.first_fields) field.place = file_place(field.place, first_line);
    const std::size_t rows = slice.first_fields.size();
    const std::size_t room = most_rows_ - body_.first_fields.size();
    if (rows > 0) {
      check_room(room, slice.first_fields.front().place);
      check_width(slice.width, slice.first_fields.front().place);
      if (room < rows) check_room(0, slice.first_fields[room].place);
    }
    if (slice.fault) {
      if (slice.fault_kind != FaultKind::line) {
        const Place row = file_place(slice.fault_row, first_line);
        check_room(room - rows, row);
        if (rows == 0) check_width(slice.fault_width, row);
        if (slice.fault_kind == FaultKind::width) check_width(slice.fault_width, row);
      }
      fail(file_place(slice.fault->place, first_line), slice.fault->message);
    }
    std::move(slice.first_fields.begin(), slice.first_fields.end(), std::back_inserter(body_.first_fields));
    if (!slice.rest.empty()) body_.blocks.push_back(std::move(slice.rest));
  }

  MatrixInput<Value> matrix();

 private:
  [[noreturn]] void fail(Place place, const std::string& message) const { throw read_error_at(path_, place, message); }

  // Before a row is added: room for it among the rows a square in the
  // input's bytes can have.
  void check_room(std::size_t room, Place row) const {
    if (room == 0) {
      fail(row, "more than " + count_text(most_rows_, "row") + ", more than a square of values in " +
                    std::to_string(bytes_) + " bytes has");
    }
  }

  // Every row holds the fields of the first row below the first line.
  void check_width(std::size_t width, Place row) {
    if (body_.width == 0) {
      body_.width = width;
      body_.first_place = row;
    }
    if (width != body_.width) width_fault(width, row);
  }

  [[noreturn]] void width_fault(std::size_t width, Place row) const {
    fail(row, "the line holds " + count_text(width, "field") + ", line " + std::to_string(body_.first_place.line) +
                  " holds " + std::to_string(body_.width));
  }

  std::vector<Value> values_after_first(const std::vector<Field>& fields) const {
    std::vector<Value> values;
    for (std::size_t k = 1; k < fields.size(); ++k) values.push_back(value_of(fields[k]));
    return values;
  }

  Value value_of(const Field& field) const {
    const Conversion<Value> conversion = convert_value<Value>(field.text, decimal_mark_);
    if (!conversion.value) fail(field.place, conversion.problem);
    return *conversion.value;
  }

  // The first line, once it shows to be no header, is the first row.
  void put_in_front(std::vector<Field>& first) {
    if (body_.first_fields.empty()) {
      check_room(most_rows_, first.front().place);
      body_.width = first.size();
      body_.first_place = first.front().place;
    }
    if (first.size() != body_.width) width_fault(first.size(), first.front().place);
    std::vector<Value> values = values_after_first(first);
    if (!values.empty()) body_.blocks.insert(body_.blocks.begin(), std::move(values));
    body_.first_place = first.front().place;
    body_.first_fields.insert(body_.first_fields.begin(), std::move(first.front()));
  }

  bool is_header(const std::vector<Field>& first) const {
    // The empty corner above the row names.
    if (first.front().text.empty()) return true;
    for (const Field& field : first) {
      if (names_something(field, decimal_mark_)) return true;
    }
    // Numbered columns over a square of values.
    return first.size() == body_.width && body_.first_fields.size() == first.size();
  }

  // The names of the header for `count` things: all its fields, or all but
  // the corner above the row names.
  std::vector<Field> header_names(std::vector<Field> header, std::size_t count) const {
    if (header.size() == count + 1) header.erase(header.begin());
    if (header.size() != count) {
      fail(header.front().place,
           "the header holds " + count_text(header.size(), "field") + " for " + count_text(count, "row") + " of values");
    }
    return header;
  }

  // Row names and column names are the same things in the same order.
  void check_names_agree(const std::vector<Field>& columns) const {
    const std::vector<Field>& rows = body_.first_fields;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (columns[k].text != rows[k].text) {
        fail(rows[k].place, "row " + std::to_string(k + 1) + " is named " + shown(rows[k].text) + ", column " +
                                std::to_string(k + 1) + " (" + place_text(columns[k].place) + ") " +
                                shown(columns[k].text) +
                                ": the rows and the columns must name the same things in the same order");
      }
    }
  }

  core::BasicProximityMatrix<Value> cells(std::size_t count, bool named) const;

  const std::string& path_;
  char decimal_mark_;
  std::size_t bytes_;
  std::size_t most_rows_;
  std::optional<std::vector<Field>> first_;
  Body<Value> body_;
};

std::vector<FileLabel> labels_of(const std::vector<Field>& fields) {
  std::vector<FileLabel> labels(1);
  for (const Field& field : fields) labels.push_back({field.text, field.place});
  return labels;
}

// The matrix of the rows, each row's first field a value unless the rows
// are named.
template <class Value>
core::BasicProximityMatrix<Value> DelimitedAssembly<Value>::cells(std::size_t count, bool named) const {
  auto matrix = core::BasicProximityMatrix<Value>::for_overwrite(count);
  const std::size_t rest_width = body_.width - 1;
  auto block = body_.blocks.begin();
  std::size_t in_block = 0;
  for (std::size_t r = 1; r <= count; ++r) {
    const Field& first_field = body_.first_fields[r - 1];
    if (!named && names_something(first_field, decimal_mark_)) {
      fail(first_field.place, "row " + std::to_string(r) + ", named " + shown(first_field.text) + ", holds " +
                                  count_text(count - 1, "value") + ": a matrix of " + count_text(count, "row") +
                                  " needs " + std::to_string(count) + " in each");
    }
    auto cells = matrix.row(r).begin();
    if (!named) *cells++ = value_of(first_field);
    if (rest_width == 0) continue;
    if (in_block == block->size()) {
      ++block;
      in_block = 0;
    }
    const auto rest = block->begin() + static_cast<std::ptrdiff_t>(in_block);
    std::copy(rest, rest + static_cast<std::ptrdiff_t>(rest_width), cells);
    in_block += rest_width;
  }
  return matrix;
}

template <class Value>
MatrixInput<Value> DelimitedAssembly<Value>::matrix() {
  if (!first_) fail({}, "the file holds no values");
  std::optional<std::vector<Field>> header;
  if (is_header(*first_)) {
    header = std::move(first_);
  } else {
    put_in_front(*first_);
  }
  const std::size_t count = body_.first_fields.size();
  if (count < 2) {
    fail(body_.first_place, "a matrix of " + count_text(count, "thing") + ": clustering needs at least 2");
  }
  const bool named = body_.width == count + 1;
  if (!named && body_.width != count) {
    fail(body_.first_place, "the line holds " + count_text(body_.width, "field") + ": a matrix of " +
                                count_text(count, "row") + " needs " + std::to_string(count) +
                                " values in each, after the row's name if it has one");
  }

  MatrixInput<Value> input{cells(count, named), {}};
  if (header) {
    const std::vector<Field> columns = header_names(std::move(*header), count);
    if (named) check_names_agree(columns);
    input.labels = labels_of(columns);
  }
  if (named) input.labels = labels_of(body_.first_fields);
  return input;
}

}  // namespace

template <class Value>
MatrixInput<Value> read_delimited(InputText& input, Separator separator, const Slicing& slicing, bool last) {
  const std::size_t bytes = input.capacity();
  DelimitedAssembly<Value> assembly(input.path(), separator, bytes);
  read_in_slices<DelimitedSlice<Value>>(
      input, slicing, last,
      [separator, limit = FieldLimit{most_fields(bytes), bytes}](std::string_view text, SliceSpot spot,
                                                               DelimitedSlice<Value>& slice) {
        SliceRows<Value>(text, separator, limit, spot, slice).read();
      },
      [&assembly](DelimitedSlice<Value>& slice, std::size_t first_line, std::string_view) {
        assembly.take(slice, first_line);
      });
  return assembly.matrix();
}

template MatrixInput<float> read_delimited(InputText&, Separator, const Slicing&, bool);
template MatrixInput<double> read_delimited(InputText&, Separator, const Slicing&, bool);

}  // namespace io
