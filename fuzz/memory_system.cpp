/*
 * Answers the record layer's system calls from byte strings in memory, and compares the failures
 * that come out of a run. A descriptor leads through `open_` to a name and its own position, and
 * the name leads to the bytes in `files`. Two descriptors on one name therefore share content but
 * not position, and closing one leaves the bytes for the target to inspect. Errors come back as
 * negative errno values.
 */
#include "memory_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace fuzzing {

// Numbers only go up and are not reused, so a call on a closed descriptor gets -EBADF instead of
// reaching a newer file.
int MemorySystem::add(const std::string& name) {
  int fd = next_fd_++;
  open_[fd] = OpenFile{name, 0};
  return fd;
}

int MemorySystem::open_existing(const char* path) {
  if (files.count(path) == 0) return -ENOENT;
  return add(path);
}

int MemorySystem::open_or_create(const char* path) {
  // Indexing creates an empty entry for a new name and keeps the bytes of an existing one: opening
  // does not truncate.
  files[path];
  return add(path);
}

long MemorySystem::read(int fd, void* buffer, std::size_t size) {
  // The cap comes before the console branch, so console reads are shortened too.
  if (largest_read != 0) size = std::min(size, largest_read);
  if (fd == os::standard_input) return read_console(buffer, size);
  auto found = open_.find(fd);
  if (found == open_.end()) return -EBADF;
  const std::string& bytes = files[found->second.name];
  std::size_t& position = found->second.position;
  // A position can lie past the end after a cut; the test keeps the unsigned subtraction from
  // wrapping. With 10 bytes, position 8 and size 4, the count is 2.
  std::size_t count = position < bytes.size() ? std::min(size, bytes.size() - position) : 0;
  std::memcpy(buffer, bytes.data() + position, count);
  position += count;
  return static_cast<long>(count);
}

long MemorySystem::write(int fd, const void* bytes, std::size_t size) {
  const char* text = static_cast<const char*>(bytes);
  if (fd == os::standard_output || fd == os::standard_error) return write_console(fd, bytes, size);
  auto found = open_.find(fd);
  if (found == open_.end()) return -EBADF;
  std::string& content = files[found->second.name];
  std::size_t& position = found->second.position;
  // Growing first gives `replace` a full range to overwrite; a gap left by an earlier cut fills
  // with NUL bytes.
  if (content.size() < position + size) content.resize(position + size);
  content.replace(position, size, text, size);
  position += size;
  return static_cast<long>(size);
}

int MemorySystem::status(int fd, os::FileStatus& status) {
  auto found = open_.find(fd);
  if (found == open_.end()) return -EBADF;
  status.disk_file = true;
  status.size = files[found->second.name].size();
  return 0;
}

// The folder is not a file: it is only held open, and its lock always taken.
int MemorySystem::open_folder(const char* path) { return add(path); }

int MemorySystem::lock(int fd) { return open_.count(fd) ? 0 : -EBADF; }

int MemorySystem::cut(int fd, std::uint64_t length) {
  auto found = open_.find(fd);
  if (found == open_.end()) return -EBADF;
  files[found->second.name].resize(static_cast<std::size_t>(length));
  return 0;
}

int MemorySystem::close(int fd) { return open_.erase(fd) == 1 ? 0 : -EBADF; }

const char* MemorySystem::environment(const char* name) {
  if (std::strcmp(name, "TABSIZE") == 0 && tab_size) return tab_size->c_str();
  return nullptr;
}

bool names_read_of(const records::Failure& failure, int unit) {
  return failure.statement && failure.statement->kind == records::StatementKind::read &&
         !failure.statement->unit.console && failure.statement->unit.number == unit;
}

namespace {

bool same_place(const std::optional<records::InputPlace>& a, const std::optional<records::InputPlace>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->line == b->line && a->column == b->column && a->value == b->value && a->unended_line == b->unended_line;
}

}  // namespace

bool same_failure(const std::optional<records::Failure>& a, const std::optional<records::Failure>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  // The statements are dereferenced only once both are known to be present.
  const bool same_statement = a->statement.has_value() == b->statement.has_value() &&
                              (!a->statement || (a->statement->kind == b->statement->kind &&
                                                 a->statement->unit.console == b->statement->unit.console &&
                                                 a->statement->unit.number == b->statement->unit.number));
  return a->code == b->code && same_statement && same_place(a->input, b->input);
}

bool is_one_report(const std::string& errors) {
  if (errors.rfind("? System Error:\n", 0) != 0 && errors.rfind("? upgma Runtime Error:\n", 0) != 0) return false;
  if (errors.empty() || errors.back() != '\n') return false;
  int lines = 0;
  // The last byte is known to be a line feed, so `find` always succeeds here; npos + 1 would wrap
  // to 0 and restart the scan. The header counts as a line.
  for (std::size_t start = 0; start < errors.size(); ++lines) {
    if (errors.compare(start, 2, "? ") != 0) return false;
    start = errors.find('\n', start) + 1;
  }
  return lines == 2 || lines == 3;
}

void broken(const char* promise) {
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace fuzzing
