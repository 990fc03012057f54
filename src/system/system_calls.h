#pragma once
// The one seam between the programs and the operating system: the record
// layer, the front ends' readers and writers and upgma-tree's outputs make
// their file calls through it and through nothing else. Every open, read,
// write, size query, cut and close of a layer goes through the seam it was
// made with, and so does the lock of a run's folder, so that tests can
// count the calls, check their sizes and fail any one of them. Calls
// return a non-negative result on success and -errno on failure.

#include <cstddef>
#include <cstdint>

namespace os {

struct FileStatus {
  bool disk_file = false;  // a regular file whose size can be asked
  bool folder = false;
  std::uint64_t size = 0;
  // Which file it is: two names of one file give the same pair.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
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

  // The calls of the front ends' readers and writers, which the record
  // layer never makes: a seam made for that layer alone refuses them
  // (-ENOSYS) unless it gives them.
  //
  // Opens an existing file for writing where it stands (a FIFO, a
  // terminal); never creates one, nor takes a terminal for the process's.
  virtual int open_for_writing(const char* path);
  // Creates a new file for writing; -EEXIST when the name is taken, by a
  // file or by a link, which is never followed.
  virtual int create_new(const char* path);
  // The status of what `path` leads to, through its links.
  virtual int path_status(const char* path, FileStatus& status);
  // Reads `fd` again from its start.
  virtual int rewind(int fd);
  // Makes what was written to `fd` last through a crash; -EINVAL where the
  // file cannot be made to (a FIFO, a terminal).
  virtual int sync(int fd);
  // Gives `from` the name `to`, replacing a file of that name at once.
  virtual int rename(const char* from, const char* to);
  // Removes a name. Safe in a signal handler.
  virtual int remove(const char* path);
  // 1 when `fd` is open on a terminal, else 0.
  virtual int terminal(int fd);
};

// The POSIX implementation. It keeps no state: layers of several threads
// may share it.
SystemCalls& posix_system_calls();

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

}  // namespace os
