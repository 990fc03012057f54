// Free-form input of MATRIX.DAT: the first byte chooses the number of
// things (1 to 100), the second the tab size, the rest is the file. The
// rows are read as the clustering run reads them; the read either fills
// the matrix or ends with one report naming the read of unit 3.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "cluster/matrix_input.h"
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
  std::optional<int> ended;
  std::string errors;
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
  fuzzing::Installed installed(system);
  static Reading reading;
  reading = Reading{};
  reading.matrix = core::ProximityMatrix(static_cast<std::size_t>(things));
  reading.ended = fuzzing::run_piece([] {
    records::open_unit(3, "MATRIX.DAT");
    cluster::read_proximity_matrix(reading.matrix, 3);
    records::close_unit(3);
  });
  if (reading.ended) {
    require(*reading.ended == -1, "a failed read ends with status -1");
    require(fuzzing::is_one_report(system.errors), "one well-formed report");
    const std::string statement = "? READ(UNIT=3,...\n";
    require(system.errors.size() > statement.size() &&
                system.errors.compare(system.errors.size() - statement.size(), statement.size(), statement) == 0,
            "the report names the read of unit 3");
  } else {
    require(system.errors.empty(), "a read that returns reports nothing");
  }
  require(system.files["MATRIX.DAT"] == matrix, "MATRIX.DAT is only read");
  require(system.open_count() == 0, "every descriptor is closed");
  reading.errors = system.errors;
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
  fuzzing::require(whole.ended == piecewise.ended && whole.errors == piecewise.errors,
                   "short reads end the same way");
  fuzzing::require(std::memcmp(whole.matrix.row(1).data(), piecewise.matrix.row(1).data(),
                               static_cast<std::size_t>(things * things) * sizeof(float)) == 0,
                   "short reads give the same matrix, bit for bit");
  return 0;
}
