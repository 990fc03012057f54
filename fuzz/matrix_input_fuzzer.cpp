// Free-form input of MATRIX.DAT: the first byte chooses the number of
// things (1 to 100), the second the tab size, the rest is the file. The
// rows are read as the clustering run reads them; the read either fills
// the matrix or fails naming the read of unit 3 and where it stood.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "upgma/files/matrix_file.h"
#include "memory_system.h"
#include "records/records.h"

namespace {

// TABSIZE settings worth meeting: unset, the usual ones, and the odd ones.
std::optional<std::string> tab_size_choice(std::uint8_t byte) {
  static const char* const values[] = {nullptr, "8", "0", "1", "4", "-1", " 4", "+3", "19", "x"};
  const char* value = values[byte % (sizeof values / sizeof values[0])];
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

struct Reading {
  std::optional<records::Failure> failure;
  core::ProximityMatrix matrix;
};

// Reads the rows as the clustering run does, with at most `largest_read`
// bytes delivered per system read (0: whole blocks).
Reading read_rows(const std::string& matrix, int things, std::optional<std::string> tab_size,
                  std::size_t largest_read) {
  using fuzzing::require;
  fuzzing::MemorySystem system;
  system.tab_size = std::move(tab_size);
  system.largest_read = largest_read;
  system.files["MATRIX.DAT"] = matrix;
  Reading reading;
  reading.matrix = core::ProximityMatrix(static_cast<std::size_t>(things));
  {
    records::RecordLayer layer(system);
    reading.failure = fuzzing::run_piece(layer, [&] {
      layer.open_unit(3, "MATRIX.DAT");
      files::read_matrix_rows(layer, 3, reading.matrix);
      layer.close_unit(3);
    });
  }
  if (reading.failure) {
    require(fuzzing::names_read_of(*reading.failure, 3), "the failure names the read of unit 3");
    const records::InputPlace& place = reading.failure->input.value();
    require(place.line >= 1, "a failed read tells its line");
    const bool conversion =
        reading.failure->code == records::illegal_character || reading.failure->code == records::integer_out_of_range;
    require(conversion == (place.column >= 1 && !place.value.empty()), "a failed conversion tells its value");
    require(!place.unended_line || reading.failure->code == records::read_past_end_of_file,
            "only the end of data ends inside a line");
  }
  require(system.errors.empty(), "the reading writes no report");
  require(system.files["MATRIX.DAT"] == matrix, "MATRIX.DAT is only read");
  require(system.open_count() == 0, "every descriptor is closed");
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int things = 1 + data[0] % 100;
  const std::string matrix(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Reading whole = read_rows(matrix, things, tab_size_choice(data[1]), 0);
  // The same bytes in short reads, as from a pipe, must read the same.
  const Reading piecewise = read_rows(matrix, things, tab_size_choice(data[1]), 1 + data[1] / 10 % 16);
  fuzzing::require(fuzzing::same_failure(whole.failure, piecewise.failure), "short reads end the same way");
  fuzzing::require(std::memcmp(whole.matrix.row(1).data(), piecewise.matrix.row(1).data(),
                               static_cast<std::size_t>(things * things) * sizeof(float)) == 0,
                   "short reads give the same matrix, bit for bit");
  return 0;
}
