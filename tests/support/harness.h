#pragma once
// Whole runs and record-layer statements in process, on a recording seam:
// the console is a string, every system call is logged, and any one call
// can be made to fail.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record_layer.h"
#include "support/fake_console.h"
#include "system/system_calls.h"

int run_program(os::SystemCalls& calls);

namespace harness {

// Four things, dissimilarities: 1 and 2 join at 2, 3 and 4 at 4, and the two
// pairs at 7.5.
inline const std::string worked_matrix = "0 2 6 10\n2 0 5 9\n6 5 0 4\n10 9 4 0\n";
// The same with a stray letter after the last value of row 3.
inline const std::string stray_letter_matrix = "0 2 6 10\n2 0 5 9\n6 5 0 4x\n10 9 4 0\n";

enum class Op { open_existing, open_or_create, read, write, status, cut, close, open_folder, lock };

struct Call {
  Op op;
  int fd;
  std::size_t size;  // bytes asked for (read, write)
  long result;
  std::string path;  // opens
};

class RecordingSystem final : public os::SystemCalls, public FakeConsole {
 public:
  std::vector<Call> calls;
  std::map<std::string, std::string> environment_values;
  // Fails the call with this index in `calls` (0-based) with this errno.
  std::optional<std::size_t> fail_at;
  int fail_errno = 5;  // EIO
  // The most bytes a read of a file delivers, as a pipe may deliver fewer
  // than asked; 0 delivers all that is asked for and available.
  std::size_t largest_read = 0;
  // Called with each call as it is logged, before it is made: a test can
  // hold a run up there.
  std::function<void(const Call&)> before_call;

  int open_existing(const char* path) override;
  int open_or_create(const char* path) override;
  long read(int fd, void* buffer, std::size_t size) override;
  long write(int fd, const void* bytes, std::size_t size) override;
  int status(int fd, os::FileStatus& status) override;
  int cut(int fd, std::uint64_t length) override;
  int close(int fd) override;
  const char* environment(const char* name) override;
  int open_folder(const char* path) override;
  int lock(int fd) override;

  // Calls of one kind on one descriptor.
  std::vector<Call> calls_of(Op op, int fd) const;
  // The descriptor an open of this file name returned last.
  int fd_of(const std::string& path) const;

 private:
  bool should_fail(Op op, int fd, std::size_t size, const std::string& path = {});
  template <typename Made>
  auto recorded(Op op, int fd, std::size_t size, const std::string& path, Made made) -> decltype(made());
};

// A fresh record layer on a recording seam, for one scope.
struct Session {
  RecordingSystem system;
  records::RecordLayer layer{system};
};

// A fresh folder for one test, removed afterwards; the working directory
// is moved into it for the test's length.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

struct RunResult {
  int status = 0;
  std::string console;
  std::string errors;
  std::vector<Call> calls;
};

// A whole run in the current folder with the given console input.
RunResult run_in_process(const std::string& console_input,
                         const std::function<void(RecordingSystem&)>& prepare = {});

// Runs `command` (shell words) as its own process in `folder`, standard
// input from `console_input`; returns status and the two streams, which are
// kept outside the folder.
RunResult run_command(const std::filesystem::path& folder, const std::string& command,
                      const std::string& console_input = {});

// The built upgma as its own process, after `environment` (shell words).
RunResult run_binary(const std::filesystem::path& folder, const std::string& console_input,
                     const std::string& environment = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// upgma's failure report on standard error: the header and the message,
// then the statement line unless `statement` is empty. For a code of the
// layer (10000 and up), its message; else the system's for the number.
std::string layer_report(const std::string& message, const std::string& statement = {});
std::string system_report(int error, const std::string& statement = {});
std::string report_of_code(int code, const std::string& statement = {});

// Records joined with CR LF after each one.
std::string crlf_records(const std::vector<std::string>& records);

// A readable difference: the first record where two files part.
std::string first_difference(const std::string& expected, const std::string& actual);

}  // namespace harness
