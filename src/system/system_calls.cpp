/*
 * Turns POSIX file calls into the seam's convention of a non-negative result or -errno, so that
 * callers need not read errno. Each descriptor opened here goes first through
 * above_standard_streams and then through result_or_errno, which relies on errno still being that
 * of the failed call. Reads, writes and locks start again when a signal interrupts them. The base
 * class's bodies at the end answer for seams that do not override the front ends' calls.
 */
#include "system/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

// Must run straight after the call, before anything else can set errno. The narrowing to int suits
// descriptors and zeros; read and write return long counts and so do without it.
int result_or_errno(long result) { return result < 0 ? -errno : static_cast<int>(result); }

// A run started with a standard stream closed would get that stream's
// number for its next open file, and the console statements would then read
// or write the file. A file is moved above the standard streams instead, so
// that the console statements meet the closed stream and report it.
int above_standard_streams(int fd) {
  // A failed open (-1) passes with its errno untouched. An open that got 1 comes back as 3, or as
  // the next free number above.
  if (fd < 0 || fd > standard_error) return fd;
  // A duplicate does not inherit close-on-exec, so the flag is asked for again.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, standard_error + 1);
  // When fcntl fails, its errno must outlast the close, since the caller turns it into the result.
  int failure = errno;
  ::close(fd);
  errno = failure;
  return moved;
}

FileStatus status_of(const struct stat& info) {
  FileStatus status;
  status.disk_file = S_ISREG(info.st_mode);
  status.folder = S_ISDIR(info.st_mode);
  status.size = status.disk_file ? static_cast<std::uint64_t>(info.st_size) : 0;
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  return status;
}

class PosixSystemCalls final : public SystemCalls {
 public:
  int open_existing(const char* path) override {
    return result_or_errno(above_standard_streams(::open(path, O_RDONLY | O_CLOEXEC)));
  }
  int open_or_create(const char* path) override {
    return result_or_errno(above_standard_streams(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666)));
  }
  long read(int fd, void* buffer, std::size_t size) override {
    long got;
    // EINTR means that nothing was transferred, so the repeat loses no bytes. A short count is
    // returned as it is, for the caller to continue from.
    do got = ::read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got < 0 ? -errno : got;
  }
  long write(int fd, const void* bytes, std::size_t size) override {
    long put;
    do put = ::write(fd, bytes, size);
    while (put < 0 && errno == EINTR);
    return put < 0 ? -errno : put;
  }
  int status(int fd, FileStatus& status) override {
    struct stat info;
    if (::fstat(fd, &info) != 0) return -errno;
    status = status_of(info);
    return 0;
  }
  int cut(int fd, std::uint64_t length) override {
    return result_or_errno(::ftruncate(fd, static_cast<off_t>(length)));
  }
  // Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
  // belong to another thread's file.
  int close(int fd) override { return result_or_errno(::close(fd)); }
  const char* environment(const char* name) override { return std::getenv(name); }
  int open_folder(const char* path) override {
    return result_or_errno(above_standard_streams(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  }
  int lock(int fd) override {
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    return result_or_errno(locked);
  }
  int open_for_writing(const char* path) override {
    return result_or_errno(above_standard_streams(::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC)));
  }
  int create_new(const char* path) override {
    // O_EXCL with O_CREAT makes the test for the name and the creation one step, so two processes
    // cannot both create it.
    return result_or_errno(above_standard_streams(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)));
  }
  int path_status(const char* path, FileStatus& status) override {
    struct stat info;
    if (::stat(path, &info) != 0) return -errno;
    status = status_of(info);
    return 0;
  }
  int rewind(int fd) override { return result_or_errno(::lseek(fd, 0, SEEK_SET)); }
  int sync(int fd) override { return result_or_errno(::fsync(fd)); }
  int rename(const char* from, const char* to) override { return result_or_errno(::rename(from, to)); }
  int remove(const char* path) override { return result_or_errno(::unlink(path)); }
  int terminal(int fd) override { return ::isatty(fd) == 1 ? 1 : 0; }
};

}  // namespace

int SystemCalls::open_for_writing(const char*) { return -ENOSYS; }
int SystemCalls::create_new(const char*) { return -ENOSYS; }
int SystemCalls::path_status(const char*, FileStatus&) { return -ENOSYS; }
int SystemCalls::rewind(int) { return -ENOSYS; }
int SystemCalls::sync(int) { return -ENOSYS; }
int SystemCalls::rename(const char*, const char*) { return -ENOSYS; }
int SystemCalls::remove(const char*) { return -ENOSYS; }
// 0 rather than -ENOSYS, since a negative number would pass for true in a plain test.
int SystemCalls::terminal(int) { return 0; }

SystemCalls& posix_system_calls() {
  static PosixSystemCalls posix;
  return posix;
}

}  // namespace os
