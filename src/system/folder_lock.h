#pragma once
// An exclusive advisory lock on a folder for as long as it lives, taken
// through the system seam: a flock on the folder itself, opened for reading,
// as upgma-tree locks the folder of its outputs, so that runs of either
// program in one folder take turns. A folder that cannot be opened, or a
// file system that refuses locks, leaves the holder without one: a lock
// never fails a run.

#include "system/system_calls.h"

namespace os {

class FolderLock {
 public:
  FolderLock(SystemCalls& calls, const char* folder);
  // Takes over `fd`, a folder opened with open_folder, and locks it.
  FolderLock(SystemCalls& calls, int fd);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // The folder's descriptor, -1 when it could not be opened.
  int descriptor() const { return fd_; }

 private:
  SystemCalls& calls_;
  int fd_;
};

}  // namespace os
