// upgma-tree's readers of matrix files: the first byte chooses the format
// (dat, csv, tsv, phylip, condensed, or told from the content), the rest
// is the file. A reading either gives a square matrix with a label for
// each thing or none, or fails with a place within the file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "io/read_error.h"
#include "io/proximity_input.h"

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

// A file of its own for this process, written anew for each input and
// removed when the process ends.
struct ScratchFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_matrix_files." + std::to_string(::getpid()))).string();
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& scratch_path() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  using tree::input::Format;
  static constexpr std::optional<Format> formats[] = {std::nullopt,  Format::dat,    Format::csv,
                                                      Format::tsv,   Format::phylip, Format::condensed};
  const std::optional<Format> named = formats[data[0] % std::size(formats)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::FILE* file = std::fopen(scratch_path().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  try {
    const tree::input::FormatChoice choice = tree::input::choose_format(scratch_path(), named);
    // The dat reader sizes its matrix by the lines before it reads a row:
    // its own target fuzzes it with counts of up to 100.
    if (choice.format == Format::dat && line_count(text) > 1000) return 0;
    const tree::input::ProximityInput input = tree::input::read_proximities(scratch_path(), choice.format, std::nullopt);
    if (input.matrix.count() < 2) broken("a matrix of fewer than two things");
    if (input.labels && input.labels->size() != input.matrix.count() + 1) broken("labels for another count");
  } catch (const files::ReadError& error) {
    if (error.path != scratch_path()) broken("a failure that names another file");
    if (error.line > line_count(text) + 1) broken("a failure beyond the file's lines");
  }
  return 0;
}
