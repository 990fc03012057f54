// A whole run in process on arbitrary console input and MATRIX.DAT bytes:
// the console input up to the first NUL byte, MATRIX.DAT after it (no NUL:
// no MATRIX.DAT at all). A run ends with status 0 and a silent standard
// error, or with status -1 and one report; either way every descriptor is
// closed, MATRIX.DAT is unchanged and every written file holds whole
// records. The run is made twice, the second time with every read
// delivering only a few bytes, and must come out the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "memory_system.h"

int run_program(os::SystemCalls& calls);

namespace {

using fuzzing::require;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Outcome {
  int status;
  std::string console, errors;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome&) const = default;
};

Outcome run_whole(const std::string& console_input, const std::optional<std::string>& matrix,
                  std::size_t largest_read) {
  fuzzing::MemorySystem system;
  system.console_input = console_input;
  system.largest_read = largest_read;
  if (matrix) system.files["MATRIX.DAT"] = *matrix;
  const int status = run_program(system);
  if (status == 0) {
    require(system.errors.empty(), "a normal run prints nothing on standard error");
    require(ends_with(system.console_output, "   DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.\r\n\r\n"),
            "a normal run ends with the chart's closing line");
    for (const char* file : {"CLUM.DAT", "SORTED.DAT", "OUTPUT.txt"}) {
      require(system.files.count(file) == 1, "a normal run writes all three files");
    }
  } else {
    require(status == -1, "a failed run ends with status -1");
    require(fuzzing::is_one_report(system.errors), "a failed run makes one well-formed report");
  }
  require(system.open_count() == 0, "every descriptor is closed");
  require(system.files["MATRIX.DAT"] == matrix.value_or(""), "MATRIX.DAT is never written");
  for (const char* file : {"CLUM.DAT", "SORTED.DAT", "OUTPUT.txt"}) {
    auto found = system.files.find(file);
    if (found != system.files.end()) {
      require(found->second.empty() || ends_with(found->second, "\r\n"), "files hold whole records");
    }
  }
  return Outcome{status, system.console_output, system.errors, system.files};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', size));
  const std::string console_input(bytes, nul ? static_cast<std::size_t>(nul - bytes) : size);
  std::optional<std::string> matrix;
  if (nul) matrix.emplace(nul + 1, bytes + size);
  const Outcome whole = run_whole(console_input, matrix, 0);
  // The console and the files in short reads, as from a pipe: the same run.
  const std::size_t largest_read = 1 + (size == 0 ? 0 : data[size - 1] % 16);
  require(run_whole(console_input, matrix, largest_read) == whole, "short reads make the same run");
  return 0;
}
