#include "io/input_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace io {
namespace {

constexpr int standard_input = 0;

// Half the machine's memory: a larger text leaves no room for its matrix.
std::size_t largest_input() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page_size);
}

// The line and column of byte `at`, counted from 1.
ReadError error_at_byte(const InputText& input, std::size_t at, std::string message) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < at; ++k) {
    if (input.bytes[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return read_error_at(input.path, line, at - line_start + 1, std::move(message));
}

class Descriptor {
 public:
  explicit Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

void read_all(const Descriptor& in, InputText& input) {
  const std::size_t largest = largest_input();
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t got = ::read(in.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw read_error_at(input.path, 0, 0, "cannot be read: " + std::generic_category().message(errno));
    if (got == 0) return;
    const std::size_t before = input.bytes.size();
    input.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    if (const void* nul = std::memchr(input.bytes.data() + before, '\0', static_cast<std::size_t>(got))) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - input.bytes.data());
      throw error_at_byte(input, at, "a NUL byte: a matrix file is text");
    }
    if (input.bytes.size() > largest) {
      throw read_error_at(input.path, 0, 0,
                          "is larger than " + std::to_string(largest) + " bytes, half of this machine's memory");
    }
  }
}

}  // namespace

std::string open_failure(int error) {
  if (error == ENOENT) return "no such file";
  if (error == EISDIR) return "is a folder";
  return std::generic_category().message(error);
}

InputText read_input(const std::string& path) {
  InputText input{path, {}};
  // As Python's open refuses it: the system would read a shorter path.
  if (path.find('\0') != std::string::npos) throw read_error_at(shown(path), 0, 0, "embedded null byte in the path");
  const bool standard = path == "-";
  const Descriptor in(standard ? standard_input : ::open(path.c_str(), O_RDONLY | O_CLOEXEC), !standard);
  if (in.get() < 0) throw read_error_at(path, 0, 0, open_failure(errno));
  struct stat status {};
  if (::fstat(in.get(), &status) == 0 && S_ISDIR(status.st_mode)) throw read_error_at(path, 0, 0, open_failure(EISDIR));
  read_all(in, input);
  return input;
}

}  // namespace io
