/*
 * Turns an input in a chosen format into a checked matrix, condensed cells or labelled matrix, and
 * words the messages about it. Choosing the format comes first and looks only at the file name and
 * the first lines; one dispatch then hands the input to the reader of that format. What comes back
 * passes the same gate: the count is checked, then the labels, then the cells are moved on. When
 * the content fits a second format, the text is also read that way, and only the place where the
 * two readings part is kept. The order of these passes matters, because they share one input and a
 * pass may let go of its bytes.
 */
#include "io/proximity_input.h"

#include <filesystem>

#include "io/condensed.h"
#include "io/delimited.h"
#include "io/labels.h"
#include "io/matrix_file.h"
#include "io/matrix_input.h"
#include "io/phylip.h"
#include "io/second_reading.h"
#include "io/triangle.h"

namespace io {
namespace {

// `last`: the reading forgets the bytes behind it, which no reading after
// it looks at.
template <class Value>
MatrixInput<Value> read_in(InputText& input, Format format, std::optional<std::size_t> count, const Slicing& slicing,
                           bool last = true) {
  switch (format) {
    // This reader alone takes the count as an instruction; for the other formats it is only
    // compared with the result afterwards. The empty braces are the labels: a dat file gives none.
    case Format::dat: return {read_matrix_file<Value>(input, count), {}};
    case Format::phylip: return read_phylip<Value>(input);
    case Format::csv: return read_delimited<Value>(input, Separator::comma, slicing, last);
    case Format::csv2: return read_delimited<Value>(input, Separator::semicolon, slicing, last);
    case Format::tsv: {
      // The first line decides for the whole file: one tab in it and fields are split at tabs, so
      // that blanks can stand inside a field; without one, words are split at blanks.
      const bool tabs = first_lines(input).first.find('\t') != std::string::npos;
      return read_delimited<Value>(input, tabs ? Separator::tab : Separator::blanks, slicing, last);
    }
    case Format::lower:
    case Format::lower_diagonal: return read_triangle<Value>(input, format == Format::lower_diagonal, slicing, last);
    // Leaves the switch for the return below it, which is the condensed reading, so that every
    // format ends in a return.
    case Format::condensed: break;
  }
  return read_condensed<Value>(input, slicing, last);
}

// Labels are indexed by thing, so entry 0 stays empty and the loop starts at 1. Each label is
// judged alone before the labels are compared with each other, so an unusable label is reported
// ahead of a repeated one.
core::Labels checked_labels(const std::string& path, const std::vector<FileLabel>& file_labels) {
  core::Labels labels(file_labels.size());
  for (std::size_t t = 1; t < file_labels.size(); ++t) {
    const FileLabel& label = file_labels[t];
    const std::string fault = label_fault(label.text);
    if (!fault.empty()) throw read_error_at(path, label.place, "the label of thing " + std::to_string(t) + " " + fault);
    labels[t] = label.text;
  }
  // The error stands at the later of the two places and names the earlier: if things 2 and 5 share
  // a name, it points at thing 5 and tells where thing 2 is.
  if (const auto repeat = repeated_label(labels)) {
    const FileLabel& first = file_labels[static_cast<std::size_t>(repeat->first)];
    throw read_error_at(path, file_labels[static_cast<std::size_t>(repeat->second)].place,
                   "thing " + std::to_string(repeat->second) + " has the label " + shown(first.text) + " of thing " +
                       std::to_string(repeat->first) + " (" + place_text(first.place) +
                       "): labels must tell the things apart");
  }
  return labels;
}

// The minimum of two is tested first, so a matrix of one thing gets that message even when the
// caller asked for another count. Without a count only the minimum applies.
void check_things(const std::string& path, std::size_t things, std::optional<std::size_t> count) {
  if (things < 2) {
    throw read_error_at(path, {}, "a matrix of " + count_text(things, "thing") + ": clustering needs at least 2");
  }
  if (count && things != *count) {
    throw read_error_at(path, {}, "the file holds a matrix of " + std::to_string(things) + " things, not " +
                                 std::to_string(*count));
  }
}

template <class Value>
ProximityInput<Value> proximities_of(const std::string& path, MatrixInput<Value> read,
                                     std::optional<std::size_t> count) {
  // The count comes before the labels, so a matrix of the wrong size is reported as such and not
  // by a fault in one of its names.
  check_things(path, read.matrix.count(), count);
  ProximityInput<Value> proximities;
  // Without names the optional stays unset, which tells a caller that the file had none;
  // labelled_cells then puts numbers in their place.
  if (!read.labels.empty()) proximities.labels = checked_labels(path, read.labels);
  proximities.matrix = std::move(read.matrix);
  return proximities;
}

}  // namespace

// The first rule that applies wins: the format named, the file name, the content. Only the last
// sets `recognised` and can give a second format, so a named format is never compared with
// another, nor mentioned in a failure.
FormatChoice choose_format(InputText& input, std::optional<Format> named) {
  if (named) return {*named, false, std::nullopt};
  // Only the last part of the path is compared, so data/MATRIX.DAT counts as well.
  if (std::filesystem::path(input.path()).filename() == dat_matrix_name) return {Format::dat, false, std::nullopt};
  const FirstLines lines = first_lines(input);
  // Has to come before recognise_format: whether the diagonal is there cannot be told from these
  // lines, so the user is asked instead of a format being picked.
  if (is_triangle(lines)) {
    throw read_error_at(input.path(), 1, 0,
                        "the first lines hold 1 and 2 values, a triangle: its format says whether the diagonal "
                        "is in it (lower: the cells below it; lower-diagonal: with it)");
  }
  const Format format = recognise_format(lines);
  return {format, true, second_format(lines, format)};
}

std::optional<core::DataKind> implied_kind(Format format) {
  if (format == Format::phylip || format == Format::condensed) return core::DataKind::dissimilarity;
  return std::nullopt;
}

template <class Value>
ProximityInput<Value> read_proximities(InputText& input, Format format, std::optional<std::size_t> count,
                                       const Slicing& slicing) {
  // The count goes in twice: to the reader, where dat uses it as the rows to read, and to the
  // check that the result has that many things.
  return proximities_of(input.path(), read_in<Value>(input, format, count, slicing), count);
}

namespace {

// Leaves `matrix` without cells, so the count is checked on the cells as read, and callers must
// ask ProximityInput::count(), not the matrix.
template <class Value>
ProximityInput<Value> read_condensed_input(InputText& input, std::optional<std::size_t> count,
                                           const Slicing& slicing) {
  CondensedCells<Value> read = read_condensed_cells<Value>(input, slicing, true);
  check_things(input.path(), read.count, count);
  ProximityInput<Value> proximities;
  proximities.condensed = std::move(read);
  return proximities;
}

// The things of the input's first data set as PHYLIP reads it, when it
// does; the input is then read again from its start for the format
// chosen. An input that cannot be read again (a pipe) is not looked at so.
template <class Value>
std::optional<std::size_t> phylip_count(InputText& input) {
  if (!input.can_reread()) return std::nullopt;
  std::optional<std::size_t> count;
  try {
    const std::vector<MatrixInput<Value>> data_sets = read_phylip_data_sets<Value>(input);
    if (!data_sets.empty()) count = data_sets.front().matrix.count();
  } catch (const ReadError&) {
  }
  // Reached after a failed PHYLIP reading as well, since its ReadError is swallowed above: failing
  // to read as PHYLIP only means there is nothing to compare. Without this step the real reading
  // would not start at the beginning.
  input.reread();
  return count;
}

// Says where a PHYLIP reading of the input parts from `read`: always in
// the count, when it reads the input at all.
template <class Value>
void compare_counts(ProximityInput<Value>& read, std::optional<std::size_t> phylip_things) {
  // Row and column 0 mark a parting in the counts, which other_reading_text tests for.
  if (phylip_things && *phylip_things != read.count()) {
    read.other_reading = OtherReading{Format::phylip, 0, 0, {}, {}, read.count(), *phylip_things};
  }
}

// A csv or tsv file is looked at as dat only up to this size, since its
// text is then kept whole while it is read (the dat reader keeps it
// anyway).
constexpr std::size_t largest_table_looked_at_as_dat = 64 * 1024 * 1024;

// The words' separator of a table in `format` that a second reading looks at.
char separator_of(Format format) {
  if (format == Format::csv) return ',';
  return format == Format::tsv ? '\t' : ' ';
}

// The input in `format`, and where the format it also fits parts from it.
template <class Value>
ProximityInput<Value> read_compared(InputText& input, Format format, std::optional<std::size_t> count,
                                    std::optional<Format> also, const Slicing& slicing) {
  // Above the limit, 67108864 bytes, the second reading is dropped without a word and the file is
  // read in its chosen format alone.
  const bool as_dat = also == Format::dat && input.capacity() <= largest_table_looked_at_as_dat;
  const bool as_tsv = also == Format::tsv;
  std::optional<std::size_t> phylip_things;
  // Must precede the reading proper, because it reads the input through and then goes back to its
  // start.
  if (also == Format::phylip) phylip_things = phylip_count<Value>(input);
  // `last` is false when the dat comparison follows, so that the reader keeps the bytes which
  // table_parting goes through below.
  ProximityInput<Value> read = proximities_of(input.path(), read_in<Value>(input, format, count, slicing, !as_dat), count);
  if (as_dat || as_tsv) {
    read.other_reading = table_parting(input.bytes_from(0, static_cast<std::size_t>(-1)), separator_of(format),
                                       as_dat ? Format::dat : Format::tsv, read.matrix);
  }
  compare_counts(read, phylip_things);
  return read;
}

}  // namespace

template <class Value>
std::vector<ProximityInput<Value>> read_data_sets(InputText& input, Format format, std::optional<std::size_t> count,
                                                  std::optional<Format> also, const Slicing& slicing) {
  std::vector<ProximityInput<Value>> data_sets;
  // Keeps the cells as read, where read_compared would build the square; the only second reading
  // looked at here is PHYLIP's.
  if (format == Format::condensed) {
    const std::optional<std::size_t> phylip_things =
        also == Format::phylip ? phylip_count<Value>(input) : std::nullopt;
    data_sets.push_back(read_condensed_input<Value>(input, count, slicing));
    compare_counts(data_sets.back(), phylip_things);
    return data_sets;
  }
  if (format != Format::phylip) {
    data_sets.push_back(read_compared<Value>(input, format, count, also, slicing));
    return data_sets;
  }
  // Each data set must have the count asked for, so one of another size fails the whole call.
  // `also` plays no part for PHYLIP.
  for (MatrixInput<Value>& read : read_phylip_data_sets<Value>(input)) {
    data_sets.push_back(proximities_of(input.path(), std::move(read), count));
  }
  return data_sets;
}

// The templates are defined in this file, so other files can link only to the types instantiated
// here; another cell type needs its own lines.
template ProximityInput<float> read_proximities(InputText&, Format, std::optional<std::size_t>, const Slicing&);
template ProximityInput<double> read_proximities(InputText&, Format, std::optional<std::size_t>, const Slicing&);
template std::vector<ProximityInput<float>> read_data_sets(InputText&, Format, std::optional<std::size_t>,
                                                           std::optional<Format>, const Slicing&);
template std::vector<ProximityInput<double>> read_data_sets(InputText&, Format, std::optional<std::size_t>,
                                                            std::optional<Format>, const Slicing&);

namespace {

// A PHYLIP file's data set `data_set`; every other file holds one.
template <class Value>
ProximityInput<Value> read_one_data_set(InputText& input, const FormatChoice& choice, std::optional<std::size_t> count,
                                        std::optional<std::size_t> data_set) {
  if (choice.format == Format::phylip) return proximities_of(input.path(), read_phylip<Value>(input, data_set), count);
  if (data_set && *data_set > 1) throw no_such_data_set(input.path(), 1, *data_set);
  return read_compared<Value>(input, choice.format, count, choice.also, Slicing{});
}

template <class Value>
LabelledCells<Value> labelled_cells(InputText& input, const FormatChoice& choice, std::optional<std::size_t> count,
                                    std::optional<std::size_t> data_set) {
  ProximityInput<Value> read = read_one_data_set<Value>(input, choice, count, data_set);
  // Taken before the matrix is moved from. The matrix has its cells here for condensed files too,
  // since read_one_data_set goes through read_in, which gives a square.
  const std::size_t things = read.matrix.count();
  return {std::move(read.matrix), read.labels ? std::move(*read.labels) : core::thing_numbers(things),
          implied_kind(choice.format), choice, std::move(read.other_reading)};
}

}  // namespace

LabelledMatrix read_labelled_matrix(const std::string& path, std::optional<Format> format,
                                    std::optional<std::size_t> count, std::optional<std::size_t> data_set) {
  InputText input(path);
  // Stands outside the try: a failure to choose a format has no format to report.
  const FormatChoice choice = choose_format(input, format);
  try {
    if (holds_single_values(choice.format)) return labelled_cells<float>(input, choice, count, data_set);
    return labelled_cells<double>(input, choice, count, data_set);
  } catch (ReadError& error) {
    // The error is caught by reference and thrown on with a bare throw, so the caller gets this
    // same object with the format added.
    if (choice.recognised) error.read_as = name_of(choice.format);
    throw;
  }
}

std::string other_reading_text(const std::string& path, Format chosen, const OtherReading& other,
                               FormatOption option) {
  const std::string chosen_name(name_of(chosen));
  const std::string other_name(name_of(other.format));
  std::string text = path + " reads as " + chosen_name + " and as " + other_name;
  if (other.row == 0) {
    text += " with other counts: " + count_text(other.count, "thing") + " as " + chosen_name + ", " +
            std::to_string(other.other_count) + " as " + other_name;
  } else {
    text += " with other cells, first in row " + std::to_string(other.row) + ", column " +
            std::to_string(other.column) + ": " + other.value + " as " + chosen_name + ", " + other.other_value +
            " as " + other_name;
  }
  // Puts the name between the quotes after the front end's words: before "format=" and quote "'"
  // give format='dat'.
  const auto named = [&option](const std::string& name) {
    return std::string(option.before).append(option.quote).append(name).append(option.quote);
  };
  return text + "; read as " + chosen_name + " (" + named(chosen_name) + " or " + named(other_name) + " to choose)";
}

std::string failure_text(const ReadError& error, std::string_view option, std::string_view data_set_option) {
  std::string text = error.what();
  // Returns before the hint about formats below. With 3 data sets and the option "data_set=", the
  // text ends in ": data_set=K (from 1 to 3) reads data set K"; with one data set there is nothing
  // to choose, so the error stands alone.
  if (error.data_sets > 0) {
    // The format was right; the data sets were not what was asked for.
    if (error.data_sets == 1 || data_set_option.empty()) return text;
    return text.append(": ").append(data_set_option).append("K (from 1 to ").append(std::to_string(error.data_sets))
        .append(") reads data set K");
  }
  // Set only for a format told from the content, giving for example " (read as csv; --format names
  // another)".
  if (!error.read_as.empty()) {
    text.append(" (read as ").append(error.read_as).append("; ").append(option).append(" names another)");
  }
  return text;
}

}  // namespace io
