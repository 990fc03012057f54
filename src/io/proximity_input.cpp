#include "io/proximity_input.h"

#include <filesystem>

#include "io/matrix_file.h"
#include "io/condensed.h"
#include "io/delimited.h"
#include "io/phylip.h"
#include "io/labels.h"

namespace tree::input {
namespace {

MatrixInput read_in(const std::string& path, Format format, std::optional<std::size_t> count) {
  if (format == Format::dat) return {files::read_matrix_file(path, count), {}};
  if (format == Format::phylip) return read_phylip(path);
  if (format == Format::csv) {
    TextSource source(path);
    return read_delimited(source, Separator::comma);
  }
  if (format == Format::tsv) {
    const bool tabs = first_lines(path).first.find('\t') != std::string::npos;
    TextSource source(path);
    return read_delimited(source, tabs ? Separator::tab : Separator::blanks);
  }
  TextSource source(path);
  return read_condensed(source);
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
                   "thing " + std::to_string(repeat->second) + " has the label '" + first.text + "' of thing " +
                       std::to_string(repeat->first) + " (" + place_text(first.place) +
                       "): labels must tell the things apart");
  }
  return labels;
}

}  // namespace

FormatChoice choose_format(const std::string& path, std::optional<Format> named) {
  if (named) return {*named, false};
  if (std::filesystem::path(path).filename() == files::dat_matrix_name) return {Format::dat, false};
  return {recognise_format(first_lines(path)), true};
}

ProximityInput read_proximities(const std::string& path, Format format, std::optional<std::size_t> count) {
  ProximityInput input;
  MatrixInput read = read_in(path, format, count);
  if (read.matrix.count() < 2) {
    throw read_error_at(path, {}, "a matrix of " + count_text(read.matrix.count(), "thing") +
                                      ": clustering needs at least 2");
  }
  if (count && read.matrix.count() != *count) {
    throw read_error_at(path, {}, "the file holds a matrix of " + std::to_string(read.matrix.count()) + " things, not " +
                                 std::to_string(*count));
  }
  if (!read.labels.empty()) input.labels = checked_labels(path, read.labels);
  input.matrix = std::move(read.matrix);
  return input;
}

}  // namespace tree::input
