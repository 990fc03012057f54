#include "system/folder_lock.h"

namespace records {

// A refused lock leaves the folder open until the end all the same, one
// close for every outcome.
FolderLock::FolderLock(SystemCalls& calls, const char* folder) : calls_(calls), fd_(calls.open_folder(folder)) {
  if (fd_ >= 0) calls_.lock(fd_);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) calls_.close(fd_);
}

}  // namespace records
