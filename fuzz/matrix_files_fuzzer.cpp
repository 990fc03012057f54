// The front ends' readers of matrix files, every format: the first byte
// chooses the format (one of them, or told from the content), the second
// a count (none, or 1 to 255), the rest is the file, read as an input read
// once. A reading either gives a square matrix of at least two things with
// a label for each thing, or fails with a place within the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "io/input_text.h"
#include "io/proximity_input.h"
#include "io/read_error.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

std::size_t line_count(const std::string& text) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  using io::Format;
  static constexpr std::optional<Format> formats[] = {
      std::nullopt,   Format::dat,  Format::csv,   Format::tsv,           Format::phylip,
      Format::condensed, Format::csv2, Format::lower, Format::lower_diagonal};
  const std::optional<Format> named = formats[data[0] % std::size(formats)];
  const std::optional<std::size_t> count = data[1] == 0 ? std::nullopt : std::optional<std::size_t>(data[1]);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  io::InputText input("m.txt", text);
  try {
    const io::FormatChoice choice = io::choose_format(input, named);
    // A dat file without a count has a row for each line: its cost grows
    // with the square of the lines, so many lines are left to its own target.
    if (choice.format == Format::dat && !count && line_count(text) > 1000) return 0;
    const io::ProximityInput<float> read = io::read_proximities<float>(input, choice.format, count);
    if (read.matrix.count() < 2) broken("a matrix of fewer than two things");
    if (count && read.matrix.count() != *count) broken("a matrix of another count than the one asked for");
    if (read.labels && read.labels->size() != read.matrix.count() + 1) broken("labels for another count");
  } catch (const io::ReadError& error) {
    if (error.path != input.path()) broken("a failure that names another file");
    if (error.line > line_count(text) + 1) broken("a failure beyond the file's lines");
    if (std::string(error.what()).find('\0') != std::string::npos) broken("a message that a NUL would cut");
  }
  return 0;
}
