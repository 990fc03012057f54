#pragma once
// The console of a fake system seam, shared by the tests' recording seam
// and the fuzz targets' in-memory one: standard input served from a
// string, standard output and standard error gathered in two.

#include <algorithm>
#include <cstddef>
#include <string>

#include "system/system_calls.h"

namespace harness {

class FakeConsole {
 public:
  std::string console_input;
  std::string console_output;
  std::string errors;

 protected:
  // The next bytes of the console input, as many as are left up to `size`.
  long read_console(void* buffer, std::size_t size) {
    const std::size_t count = std::min(size, console_input.size() - console_taken_);
    std::copy_n(console_input.data() + console_taken_, count, static_cast<char*>(buffer));
    console_taken_ += count;
    return static_cast<long>(count);
  }
  // A write to standard output or standard error, kept whole.
  long write_console(int fd, const void* bytes, std::size_t size) {
    (fd == os::standard_error ? errors : console_output).append(static_cast<const char*>(bytes), size);
    return static_cast<long>(size);
  }

 private:
  std::size_t console_taken_ = 0;
};

}  // namespace harness
