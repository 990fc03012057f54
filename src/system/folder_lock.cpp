#include "system/folder_lock.h"

namespace os {

// A refused lock leaves the folder open until the end all the same, one
// close for every outcome.
FolderLock::FolderLock(SystemCalls& calls, const char* folder) : FolderLock(calls, calls.open_folder(folder)) {}

FolderLock::FolderLock(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {
  if (fd_ >= 0) calls_.lock(fd_);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) calls_.close(fd_);
}

}  // namespace os
