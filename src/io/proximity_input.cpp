#include "io/proximity_input.h"

#include <filesystem>

#include "io/condensed.h"
#include "io/delimited.h"
#include "io/labels.h"
#include "io/matrix_file.h"
#include "io/phylip.h"
#include "io/triangle.h"

namespace io {
namespace {

template <class Value>
MatrixInput<Value> read_in(InputText& input, Format format, std::optional<std::size_t> count) {
  switch (format) {
    case Format::dat: return {read_matrix_file<Value>(input, count), {}};
    case Format::phylip: return read_phylip<Value>(input);
    case Format::csv: {
      TextSource source(input, true);
      return read_delimited<Value>(source, Separator::comma);
    }
    case Format::csv2: {
      TextSource source(input, true);
      return read_delimited<Value>(source, Separator::semicolon);
    }
    case Format::tsv: {
      const bool tabs = first_lines(input).first.find('\t') != std::string::npos;
      TextSource source(input, true);
      return read_delimited<Value>(source, tabs ? Separator::tab : Separator::blanks);
    }
    case Format::lower:
    case Format::lower_diagonal: {
      TextSource source(input, true);
      return read_triangle<Value>(source, format == Format::lower_diagonal);
    }
    case Format::condensed: break;
  }
  TextSource source(input, true);
  return read_condensed<Value>(source);
}

core::Labels checked_labels(const std::string& path, const std::vector<FileLabel>& file_labels) {
  core::Labels labels(file_labels.size());
  for (std::size_t t = 1; t < file_labels.size(); ++t) {
    const FileLabel& label = file_labels[t];
    const std::string fault = label_fault(label.text);
    if (!fault.empty()) throw read_error_at(path, label.place, "the label of thing " + std::to_string(t) + " " + fault);
    labels[t] = label.text;
  }
  if (const auto repeat = repeated_label(labels)) {
    const FileLabel& first = file_labels[static_cast<std::size_t>(repeat->first)];
    throw read_error_at(path, file_labels[static_cast<std::size_t>(repeat->second)].place,
                   "thing " + std::to_string(repeat->second) + " has the label " + shown(first.text) + " of thing " +
                       std::to_string(repeat->first) + " (" + place_text(first.place) +
                       "): labels must tell the things apart");
  }
  return labels;
}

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
  check_things(path, read.matrix.count(), count);
  ProximityInput<Value> proximities;
  if (!read.labels.empty()) proximities.labels = checked_labels(path, read.labels);
  proximities.matrix = std::move(read.matrix);
  return proximities;
}

}  // namespace

FormatChoice choose_format(InputText& input, std::optional<Format> named) {
  if (named) return {*named, false};
  if (std::filesystem::path(input.path()).filename() == dat_matrix_name) return {Format::dat, false};
  const FirstLines lines = first_lines(input);
  if (is_triangle(lines)) {
    throw read_error_at(input.path(), 1, 0,
                        "the first lines hold 1 and 2 values, a triangle: its format says whether the diagonal "
                        "is in it (lower: the cells below it; lower-diagonal: with it)");
  }
  return {recognise_format(lines), true};
}

std::optional<core::DataKind> implied_kind(Format format) {
  if (format == Format::phylip || format == Format::condensed) return core::DataKind::dissimilarity;
  return std::nullopt;
}

template <class Value>
ProximityInput<Value> read_proximities(InputText& input, Format format, std::optional<std::size_t> count) {
  return proximities_of(input.path(), read_in<Value>(input, format, count), count);
}

namespace {

template <class Value>
ProximityInput<Value> read_condensed_input(InputText& input, std::optional<std::size_t> count) {
  TextSource source(input, true);
  CondensedCells<Value> read = read_condensed_cells<Value>(source);
  check_things(input.path(), read.count, count);
  ProximityInput<Value> proximities;
  proximities.condensed = std::move(read);
  return proximities;
}

}  // namespace

template <class Value>
std::vector<ProximityInput<Value>> read_data_sets(InputText& input, Format format, std::optional<std::size_t> count) {
  std::vector<ProximityInput<Value>> data_sets;
  if (format == Format::condensed) {
    data_sets.push_back(read_condensed_input<Value>(input, count));
    return data_sets;
  }
  if (format != Format::phylip) {
    data_sets.push_back(read_proximities<Value>(input, format, count));
    return data_sets;
  }
  for (MatrixInput<Value>& read : read_phylip_data_sets<Value>(input)) {
    data_sets.push_back(proximities_of(input.path(), std::move(read), count));
  }
  return data_sets;
}

template ProximityInput<float> read_proximities(InputText&, Format, std::optional<std::size_t>);
template ProximityInput<double> read_proximities(InputText&, Format, std::optional<std::size_t>);
template std::vector<ProximityInput<float>> read_data_sets(InputText&, Format, std::optional<std::size_t>);
template std::vector<ProximityInput<double>> read_data_sets(InputText&, Format, std::optional<std::size_t>);

LabelledMatrix read_labelled_matrix(const std::string& path, std::optional<Format> format,
                                    std::optional<std::size_t> count) {
  InputText input(path);
  const FormatChoice choice = choose_format(input, format);
  try {
    ProximityInput<float> read = read_proximities<float>(input, choice.format, count);
    const std::size_t things = read.matrix.count();
    return {std::move(read.matrix), read.labels ? std::move(*read.labels) : core::thing_numbers(things),
            implied_kind(choice.format), choice};
  } catch (ReadError& error) {
    if (choice.recognised) error.read_as = name_of(choice.format);
    throw;
  }
}

std::string failure_text(const ReadError& error, std::string_view option) {
  std::string text = error.what();
  if (!error.read_as.empty()) {
    text.append(" (read as ").append(error.read_as).append("; ").append(option).append(" names another)");
  }
  return text;
}

}  // namespace io
