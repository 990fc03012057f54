/*
 * Reads a table of observations, one row a line, into one row-major run of doubles, with labels
 * when the rows are named. The first line settles the separator; the text is then parsed slice by
 * slice, and an assembly joins the slices and makes the checks that need more than one of them.
 * The assembly must take the slices in file order, because the header and the first row below it
 * decide how every later row is judged. The table is built once the last slice is in.
 */
#include "io/observation_table.h"

#include <string>
#include <string_view>

#include "io/delimited_rows.h"
#include "io/labels.h"
#include "io/read_error.h"
#include "io/text_source.h"

namespace io {
namespace {

// A format that is given wins over what the line looks like, though tsv without a tab in its first
// line falls back to blanks. With no format the semicolon is looked for before the comma, so that
// 'x;1,5' splits into two fields and its comma is left to be a decimal mark.
Separator separator_of(std::optional<Format> format, const std::string& first_line) {
  if (format == Format::csv) return Separator::comma;
  if (format == Format::csv2) return Separator::semicolon;
  if (format == Format::tsv) return first_line.find('\t') != std::string::npos ? Separator::tab : Separator::blanks;
  if (first_line.find('\t') != std::string::npos) return Separator::tab;
  if (first_line.find(';') != std::string::npos) return Separator::semicolon;
  if (first_line.find(',') != std::string::npos) return Separator::comma;
  return Separator::blanks;
}

// One field that names something is enough, so a first line such as 'Athens 1 2' counts as a
// header too. The line must hold at least one field.
bool is_header(const std::vector<Field>& first, char decimal_mark) {
  if (first.front().text.empty()) return true;
  for (const Field& field : first) {
    if (names_something(field, decimal_mark)) return true;
  }
  return false;
}

// The slices' rows one after another, checked in the order one reading
// from the start checks them: a row's fields, the header against the
// first row, each row's width, its first field (a value unless the rows
// are named) and its other values.
class ObservationAssembly {
 public:
  ObservationAssembly(const std::string& path, char decimal_mark) : path_(path), decimal_mark_(decimal_mark) {}

  void take(DelimitedSlice<double>& slice, std::size_t first_line) {
    if (slice.leading) {
      // Places in a slice count from its own start; they are made places of the file before any
      // check can report them.
      for (Field& field : *slice.leading) field.place = file_place(field.place, first_line);
      seen_first_ = true;
      if (is_header(*slice.leading, decimal_mark_)) {
        header_ = std::move(slice.leading);
      } else {
        std::vector<Field>& row = *slice.leading;
        begin_rows(row.size(), row.front().place, row.front());
        add_row(row.front(), row.size());
        std::vector<double> values;
        for (std::size_t k = 1; k < row.size(); ++k) values.push_back(value_of(row[k]));
        // A table of one column leaves nothing here, and table() then never looks at the blocks.
        if (!values.empty()) blocks_.push_back(std::move(values));
      }
    }
    for (std::size_t k = 0; k < slice.first_fields.size(); ++k) {
      Field& first = slice.first_fields[k];
      first.place = file_place(first.place, first_line);
      // A width of 0 means that no row has been seen yet. The header may have come in an earlier
      // slice than the first row.
      if (width_ == 0) begin_rows(slice.width, first.place, first);
      add_row(first, slice.width);
    }
    if (slice.fault) {
      // The row that holds the fault is known by its first field and width here, so it goes
      // through the row checks first: a wrong width or a bad first value is reported ahead of the
      // fault further along the line.
      if (slice.fault_kind != FaultKind::line) {
        Field first{std::move(slice.fault_first), file_place(slice.fault_row, first_line)};
        if (width_ == 0) begin_rows(slice.fault_width, first.place, first);
        add_row(first, slice.fault_width);
      }
      fail(file_place(slice.fault->place, first_line), slice.fault->message);
    }
    // Empty runs are left out because table() moves on by one block at a time and reads from it at
    // once.
    if (!slice.rest.empty()) blocks_.push_back(std::move(slice.rest));
  }

  // Puts each row together again from its two stores. With unnamed rows of width 3, first values
  // 1, 4 and a block 2, 3, 5, 6 give 1, 2, 3, 4, 5, 6.
  ObservationTable table() {
    if (!seen_first_) fail({}, "the file holds no observations");
    if (width_ == 0) fail({}, "the file holds a header and no observations");
    check_count(first_row_, rows_);
    ObservationTable table;
    table.rows = rows_;
    table.columns = named_ ? width_ - 1 : width_;
    table.values.reserve(rows_ * table.columns);
    auto block = blocks_.begin();
    std::size_t in_block = 0;
    const std::size_t rest = width_ - 1;
    for (std::size_t r = 0; r < rows_; ++r) {
      if (!named_) table.values.push_back(first_values_[r]);
      // Must come before the block is looked at: with rows of one field there are no blocks.
      if (rest == 0) continue;
      // Looked at only between rows, since a block holds whole rows and none runs on into the
      // next.
      if (in_block == block->size()) {
        ++block;
        in_block = 0;
      }
      const auto from = block->begin() + static_cast<std::ptrdiff_t>(in_block);
      table.values.insert(table.values.end(), from, from + static_cast<std::ptrdiff_t>(rest));
      in_block += rest;
    }
    if (named_) table.labels = labels();
    return table;
  }

 private:
  [[noreturn]] void fail(Place place, const std::string& message) const { throw read_error_at(path_, place, message); }

  void check_count(Place place, std::size_t count) const {
    if (count < 2) fail(place, "a matrix of " + count_text(count, "thing") + ": clustering needs at least 2");
  }

  double value_of(const Field& field) const {
    const Conversion<double> conversion = convert_value<double>(field.text, decimal_mark_);
    if (!conversion.value) fail(field.place, conversion.problem);
    return *conversion.value;
  }

  // The first row below the header: its width is every row's, and it and
  // the header tell whether the rows are named.
  void begin_rows(std::size_t width, Place place, const Field& first) {
    width_ = width;
    first_row_ = place;
    // Below a header the rows are named if its first field is empty or it is one field short, as
    // R's write.table leaves it: 'x y' above 'a 1 2' has 2 + 1 = 3 fields. A full header with a
    // named corner makes the first column values.
    named_ = header_ ? header_->front().text.empty() || header_->size() + 1 == width
                     : names_something(first, decimal_mark_);
    if (header_ && header_->size() != width && header_->size() + 1 != width) {
      fail(header_->front().place, "the header holds " + count_text(header_->size(), "field") + ", line " +
                                       std::to_string(place.line) + " holds " + std::to_string(width));
    }
  }

  void check_width(std::size_t width, Place row) const {
    if (width != width_) {
      fail(row, "the line holds " + count_text(width, "field") + ", line " + std::to_string(first_row_.line) +
                    " holds " + std::to_string(width_));
    }
  }

  // Takes the text out of the field when the rows are named, so the caller must not use it
  // afterwards. The width is checked before the first value is converted, which fixes which of two
  // faults is reported.
  void add_row(Field& first, std::size_t width) {
    check_width(width, first.place);
    if (named_) {
      names_.push_back(std::move(first));
    } else {
      first_values_.push_back(value_of(first));
    }
    ++rows_;
  }

  // Things count from 1 and entry 0 stays unused, hence the extra entry and the t - 1. Every name
  // is checked for fitness before repeats are looked for, so an unfit name is reported ahead of a
  // repeated one.
  core::Labels labels() const {
    core::Labels labels(names_.size() + 1);
    for (std::size_t t = 1; t <= names_.size(); ++t) {
      const Field& name = names_[t - 1];
      const std::string refusal = unfit_label(t, name.text);
      if (!refusal.empty()) fail(name.place, refusal);
      labels[t] = name.text;
    }
    if (const auto repeat = core::repeated_label(labels)) {
      const Field& first = names_[static_cast<std::size_t>(repeat->first) - 1];
      fail(names_[static_cast<std::size_t>(repeat->second) - 1].place,
           "row " + std::to_string(repeat->second) + " has the name " + shown(first.text) + " of row " +
               std::to_string(repeat->first) + " (" + place_text(first.place) + "): names must tell the things apart");
    }
    return labels;
  }

  // Held by reference: the string must outlive the assembly.
  const std::string& path_;
  char decimal_mark_;
  bool seen_first_ = false;
  std::optional<std::vector<Field>> header_;
  std::size_t width_ = 0;  // of every row; 0 before the first
  Place first_row_;
  bool named_ = false;
  std::size_t rows_ = 0;
  // Gains one entry a row when the rows are named, and first_values_ does otherwise; the other
  // stays empty, as named_ is settled before the first row is added.
  std::vector<Field> names_;
  std::vector<double> first_values_;  // of unnamed rows
  std::vector<std::vector<double>> blocks_;  // fields 2 to F of each slice's rows
};

}  // namespace

ObservationTable read_observation_table(InputText& input, std::optional<Format> format, const Slicing& slicing) {
  const FirstLines lines = first_lines(input);
  const Separator separator = separator_of(format, lines.first);
  // The decimal mark follows from the separator found, not from the format asked for.
  ObservationAssembly assembly(input.path(), decimal_mark_of(separator));
  read_in_slices<DelimitedSlice<double>>(
      input, slicing, true,
      [separator](std::string_view text, SliceSpot spot, DelimitedSlice<double>& slice) {
        SliceRows<double>(text, separator, FieldLimit{}, spot, slice).read();
      },
      [&assembly](DelimitedSlice<double>& slice, std::size_t first_line, std::string_view) {
        assembly.take(slice, first_line);
      });
  return assembly.table();
}

}  // namespace io
