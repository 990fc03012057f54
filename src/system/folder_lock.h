#pragma once
// An exclusive advisory lock on a folder for as long as it lives, taken
// through the system seam: a flock on the folder itself, opened for reading,
// as upgma-tree locks the folder of its outputs, so that runs of either
// program in one folder take turns. A folder that cannot be opened, or a
// file system that refuses locks, leaves the holder without one: a lock
// never fails a run.

#include "system/system_calls.h"

namespace records {

class FolderLock {
 public:
  FolderLock(SystemCalls& calls, const char* folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  SystemCalls& calls_;
  int fd_;
};

}  // namespace records
