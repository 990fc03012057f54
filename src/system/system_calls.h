#pragma once
// The one seam between the record layer and the operating system. Every
// open, read, write, size query, cut and close of a layer goes through the
// seam it was made with, and so does the lock of a run's folder, so that
// tests can count the calls, check their sizes and fail any one of them.
// Calls return a non-negative result on success and -errno on failure.

#include <cstddef>
#include <cstdint>

namespace records {

struct FileStatus {
  bool disk_file = false;  // a regular file whose size can be asked
  bool folder = false;
  std::uint64_t size = 0;
};

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  // Opens an existing file for reading only; never creates one.
  virtual int open_existing(const char* path) = 0;
  // Opens a file for reading and writing, creating it empty when missing.
  virtual int open_or_create(const char* path) = 0;
  virtual long read(int fd, void* buffer, std::size_t size) = 0;
  virtual long write(int fd, const void* bytes, std::size_t size) = 0;
  virtual int status(int fd, FileStatus& status) = 0;
  virtual int cut(int fd, std::uint64_t length) = 0;
  virtual int close(int fd) = 0;
  virtual const char* environment(const char* name) = 0;
  // Opens a folder for reading, to lock it.
  virtual int open_folder(const char* path) = 0;
  // Takes an exclusive advisory lock on what `fd` is open on, waiting while
  // another holds one; closing the descriptor gives it up.
  virtual int lock(int fd) = 0;
};

// The POSIX implementation. It keeps no state: layers of several threads
// may share it.
SystemCalls& posix_system_calls();

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

}  // namespace records
