/*
 * Runs the program under test, in process or as a process of its own, and gathers its exit status
 * and output as strings to compare. In process, the recording seam logs a call before passing it
 * to the real system, then fills in the result, so a position in the log can name the call that is
 * to fail. The console and the environment come from memory. The rest builds what a test compares
 * against: scratch folders, whole-file reads and writes, expected failure reports, and a
 * description of the first differing record.
 */
#include "support/harness.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include "records/failure_codes.h"


namespace harness {

namespace fs = std::filesystem;

// The call's index is the log's length before it is added, so `fail_at` 0 fails the first logged
// call. The entry goes in before the hook runs, with -fail_errno already as its result when it is
// to fail, and 0 otherwise until the caller stores the real one.
bool RecordingSystem::should_fail(Op op, int fd, std::size_t size, const std::string& path) {
  bool fail = fail_at && *fail_at == calls.size();
  calls.push_back(Call{op, fd, size, fail ? -fail_errno : 0, path});
  if (before_call) before_call(calls.back());
  return fail;
}

namespace {

os::SystemCalls& posix() { return os::posix_system_calls(); }

}  // namespace

// Logs the call; fails it when it is the one to fail, else makes it and
// logs its result.
template <typename Made>
auto RecordingSystem::recorded(Op op, int fd, std::size_t size, const std::string& path, Made made)
    -> decltype(made()) {
  // A failed call returns before `made` runs, so the real system is never touched: a failed open
  // creates no file and a failed write leaves no bytes.
  if (should_fail(op, fd, size, path)) return -fail_errno;
  const auto result = made();
  calls.back().result = result;
  return result;
}

int RecordingSystem::open_existing(const char* path) {
  return recorded(Op::open_existing, -1, 0, path, [&] { return posix().open_existing(path); });
}

int RecordingSystem::open_or_create(const char* path) {
  return recorded(Op::open_or_create, -1, 0, path, [&] { return posix().open_or_create(path); });
}

long RecordingSystem::read(int fd, void* buffer, std::size_t size) {
  return recorded(Op::read, fd, size, {}, [&]() -> long {
    if (fd != os::standard_input) {
      // The log keeps the size asked for, not the capped one: with `largest_read` 10, a read of
      // 4096 bytes is logged as 4096 with a result of at most 10.
      return posix().read(fd, buffer, largest_read > 0 ? std::min(size, largest_read) : size);
    }
    return read_console(buffer, size);
  });
}

long RecordingSystem::write(int fd, const void* bytes, std::size_t size) {
  // The failure report itself is not a call under test.
  if (fd == os::standard_error) return write_console(fd, bytes, size);
  return recorded(Op::write, fd, size, {}, [&]() -> long {
    if (fd != os::standard_output) return posix().write(fd, bytes, size);
    return write_console(fd, bytes, size);
  });
}

int RecordingSystem::status(int fd, os::FileStatus& status) {
  return recorded(Op::status, fd, 0, {}, [&] { return posix().status(fd, status); });
}

int RecordingSystem::cut(int fd, std::uint64_t length) {
  // The new length is logged in the `size` field.
  return recorded(Op::cut, fd, static_cast<std::size_t>(length), {}, [&] { return posix().cut(fd, length); });
}

// Does not go through recorded(), which would skip the real close on a planned failure and leak
// the descriptor.
int RecordingSystem::close(int fd) {
  if (should_fail(Op::close, fd, 0)) {
    posix().close(fd);  // the descriptor is gone all the same
    return -fail_errno;
  }
  const int result = posix().close(fd);
  calls.back().result = result;
  return result;
}

int RecordingSystem::open_folder(const char* path) {
  return recorded(Op::open_folder, -1, 0, path, [&] { return posix().open_folder(path); });
}

int RecordingSystem::lock(int fd) {
  return recorded(Op::lock, fd, 0, {}, [&] { return posix().lock(fd); });
}

// Answers only from the test's map, so variables of the surrounding process never reach the run.
// The lookup is not logged, and the pointer lasts only while the map entry is unchanged.
const char* RecordingSystem::environment(const char* name) {
  auto found = environment_values.find(name);
  return found == environment_values.end() ? nullptr : found->second.c_str();
}

// Opens are logged with descriptor -1, so they are found by passing -1 here.
std::vector<Call> RecordingSystem::calls_of(Op op, int fd) const {
  std::vector<Call> found;
  for (const Call& call : calls) {
    if (call.op == op && call.fd == fd) found.push_back(call);
  }
  return found;
}

int RecordingSystem::fd_of(const std::string& path) const {
  // Searches backwards, since a file may be opened more than once. Only open_or_create entries
  // count, and the result of a failed one is its negative errno.
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    if (call->op == Op::open_or_create && call->path == path) return static_cast<int>(call->result);
  }
  return -1;
}

ScratchFolder::ScratchFolder() {
  // Seeded once per process, so later folders draw new numbers and test processes running side by
  // side are very unlikely to share a name.
  static std::mt19937_64 random{std::random_device{}()};
  path_ = fs::temp_directory_path() / ("upgma-test-" + std::to_string(random()));
  fs::create_directories(path_);
  // Saved before the move, as the destructor returns to it. The working directory belongs to the
  // whole process, so overlapping scratch folders must end in reverse order.
  previous_ = fs::current_path();
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  fs::current_path(previous_);
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& content) const {
  write_file(path_ / name, content);
}
std::string ScratchFolder::read(const std::string& name) const { return read_file(path_ / name); }
bool ScratchFolder::exists(const std::string& name) const { return fs::exists(path_ / name); }

RunResult run_in_process(const std::string& console_input,
                         const std::function<void(RecordingSystem&)>& prepare) {
  RecordingSystem system;
  system.console_input = console_input;
  // Runs after the console input is set, so `prepare` can still replace it, plan a failure or add
  // environment values.
  if (prepare) prepare(system);
  RunResult result;
  result.status = run_program(system);
  result.console = system.console_output;
  result.errors = system.errors;
  result.calls = system.calls;
  return result;
}

RunResult run_command(const fs::path& folder, const std::string& command, const std::string& console_input) {
  // The stream files sit beside the folder: for /tmp/x they are /tmp/x.streams.in, .out and .err,
  // so a test that lists the folder does not meet them.
  const std::string streams = folder.string() + ".streams";
  write_file(streams + ".in", console_input);
  const std::string line = "cd '" + folder.string() + "' && " + command + " < '" + streams + ".in' > '" + streams +
                           ".out' 2> '" + streams + ".err'";
  const int raw = std::system(line.c_str());
  RunResult result;
  // -1 stands for a shell that did not exit normally, which no real exit status can equal, as
  // those run from 0 to 255.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.console = read_file(streams + ".out");
  result.errors = read_file(streams + ".err");
  for (const char* stream : {".in", ".out", ".err"}) fs::remove(streams + stream);
  return result;
}

RunResult run_binary(const fs::path& folder, const std::string& console_input, const std::string& environment) {
  return run_command(folder, environment + " '" + UPGMA_BINARY + "'", console_input);
}

// A file that cannot be opened reads as an empty string, just like an empty file; exists() tells
// them apart. Binary mode keeps each CR LF as it is.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

namespace {

std::string report(const std::string& header, const std::string& message, const std::string& statement) {
  return "? " + header + "\n? " + message + "\n" + (statement.empty() ? "" : "? " + statement + "\n");
}

}  // namespace

std::string layer_report(const std::string& message, const std::string& statement) {
  return report("upgma Runtime Error:", message, statement);
}

std::string system_report(int error, const std::string& statement) {
  return report("System Error:", std::strerror(error), statement);
}

std::string report_of_code(int code, const std::string& statement) {
  // 9999 would still be looked up as a system error number, 10000 is the first layer code.
  return code >= 10000 ? layer_report(std::string(records::layer_message(code)), statement)
                       : system_report(code, statement);
}

std::string crlf_records(const std::vector<std::string>& records) {
  std::string joined;
  for (const std::string& record : records) joined += record + "\r\n";
  return joined;
}

std::string first_difference(const std::string& expected, const std::string& actual) {
  std::size_t record = 1, start = 0;
  std::size_t limit = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < limit; ++i) {
    if (expected[i] != actual[i]) {
      // The record up to its line feed, with a carriage return written out.
      auto line_of = [&](const std::string& text) {
        // One `start` serves both texts because they are equal up to the difference. For
        // "a\r\nbc\r\n" against "a\r\nbd\r\n" they part at index 4, with `start` 3 and `record` 2,
        // giving "record 2: expected [bc\r] got [bd\r]".
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.replace(line.size() - 1, 1, "\\r");
        return line;
      };
      return "record " + std::to_string(record) + ": expected [" + line_of(expected) + "] got [" +
             line_of(actual) + "]";
    }
    if (expected[i] == '\n') {
      ++record;
      start = i + 1;
    }
  }
  // Reached only when the shorter text is a prefix of the other, so equal lengths mean equal
  // texts.
  if (expected.size() == actual.size()) return "identical";
  return "lengths differ after record " + std::to_string(record) + ": expected " +
         std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size());
}

}  // namespace harness
