#include "tree/output_files.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "system/folder_lock.h"
#include "system/removal_on_signal.h"
#include "system/system_calls.h"
#include "tree/errors.h"

namespace tree {
namespace {

namespace fs = std::filesystem;

os::SystemCalls& system() { return os::posix_system_calls(); }

std::string reason(int error) { return std::generic_category().message(error); }

std::string folder_of(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// The locks on every folder of the outputs, taken as upgma takes its own
// (os::FolderLock): a flock on the folder itself, not on a file in it,
// so that the programs that write in a folder agree on it without leaving
// a lock file behind. Where a folder cannot be opened, the writing that
// follows tells why; where its file system refuses locks, the run goes on
// without one. Each folder is locked once however its name is written (a
// second flock on a folder this run holds would wait for ever), taken in
// the order of the folders' device and inode numbers, so that two runs
// that share folders never wait for each other in turn.
class FolderLocks {
 public:
  explicit FolderLocks(const std::vector<std::string>& folders) {
    struct Folder {
      std::uint64_t device;
      std::uint64_t inode;
      int fd;
    };
    std::vector<Folder> opened;
    for (const std::string& folder : folders) {
      const int fd = system().open_folder(folder.c_str());
      os::FileStatus status;
      if (fd < 0) continue;
      if (system().status(fd, status) != 0) {
        system().close(fd);
        continue;
      }
      opened.push_back({status.device, status.inode, fd});
    }
    std::sort(opened.begin(), opened.end(), [](const Folder& a, const Folder& b) {
      return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    for (std::size_t k = 0; k < opened.size(); ++k) {
      if (k > 0 && opened[k].device == opened[k - 1].device && opened[k].inode == opened[k - 1].inode) {
        system().close(opened[k].fd);
      } else {
        locks_.emplace_back(system(), opened[k].fd);
      }
    }
  }

  // Makes the names given in the folders last through a crash, where the
  // file system can.
  void sync() const {
    for (const os::FolderLock& lock : locks_) system().sync(lock.descriptor());
  }

 private:
  std::deque<os::FolderLock> locks_;
};

// Writes all of `content` to `fd`: 0, or the system's error number.
int write_all(int fd, const std::string& content) {
  for (std::size_t done = 0; done < content.size();) {
    const long written = system().write(fd, content.data() + done, content.size() - done);
    if (written < 0) return static_cast<int>(-written);
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// Six letters or digits, as mkstemp puts in a name.
std::string random_letters() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string text;
  for (int k = 0; k < 6; ++k) text += letters[pick(device)];
  return text;
}

// A file of this run beside its output, as "tree.svg.Xa3kQ9.partial". It
// is created exclusively, so that a file or a link that already has the
// name is never followed, overwritten or removed; and it is removed when
// it goes, or when a signal ends the run, unless it has been given the
// output's name.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& output, os::RemovalOnSignal& removal) : output_(output) {
    constexpr int attempts = 100;
    for (int k = 0; k < attempts && fd_ < 0; ++k) {
      path_ = output + "." + random_letters() + ".partial";
      const os::RemovalOnSignal::HeldBack held;
      const int created = system().create_new(path_.c_str());
      if (created >= 0) {
        fd_ = created;
        entry_ = removal.add(path_);
      }
      if (created < 0 && created != -EEXIST) fail(-created);
    }
    if (fd_ < 0) throw DataError{output + ": no free temporary name beside it"};
  }
  ~TemporaryFile() {
    if (fd_ >= 0) system().close(fd_);
    if (named_) return;
    const os::RemovalOnSignal::HeldBack held;
    system().remove(path_.c_str());
    os::RemovalOnSignal::let_go(entry_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Writes the whole content and makes it last, so that the output's name
  // is only ever given to complete content.
  void write(const std::string& content) {
    if (const int error = write_all(fd_, content); error != 0) fail(error);
    if (const int synced = system().sync(fd_); synced < 0 && synced != -EINVAL) fail(-synced);
    const int closed = system().close(fd_);
    fd_ = -1;
    if (closed < 0 && closed != -EINTR) fail(-closed);
  }

  // Gives the file the output's name: 0, or the system's error number.
  int name() {
    const os::RemovalOnSignal::HeldBack held;
    if (const int renamed = system().rename(path_.c_str(), output_.c_str()); renamed < 0) return -renamed;
    named_ = true;
    os::RemovalOnSignal::let_go(entry_);
    return 0;
  }

 private:
  [[noreturn]] void fail(int error) const { throw DataError{output_ + ": " + reason(error)}; }

  std::string output_;
  std::string path_;
  int fd_ = -1;
  bool named_ = false;
  os::RemovalOnSignal::Entry* entry_ = nullptr;
};

// Where an output goes. A name that is not there yet, or that holds a
// regular file, gets a new file of that name. Any other file that is there
// (a FIFO, a terminal, a device, a pipe of a process substitution) is
// written as it is: replacing it would break what the name stands for, as
// a reader waiting on the FIFO, or /dev/stdout for the whole machine. So
// is a name that leads to a descriptor of this process (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N), even one that is open on a regular file:
// the caller means the descriptor, at the place it has got to.
struct Destination {
  enum class Way { replace, open_in_place, descriptor } way = Way::replace;
  int descriptor = -1;
  bool replaced() const { return way == Way::replace; }
};

// The number N of a link's target "/proc/self/fd/N", "/dev/fd/N" and the
// like; none for any other text.
std::optional<int> descriptor_named(const std::string& target) {
  for (const std::string_view folder : {"/proc/self/fd/", "/proc/thread-self/fd/", "/dev/fd/"}) {
    if (!target.starts_with(folder)) continue;
    const std::string_view digits = std::string_view(target).substr(folder.size());
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc{} && end == digits.data() + digits.size() && !digits.empty()) return number;
  }
  return std::nullopt;
}

// Follows the links from `path`, as few as the system would, looking for a
// descriptor of this process on the way.
std::optional<int> descriptor_behind(std::string path) {
  constexpr int most_links = 40;
  for (int k = 0; k < most_links; ++k) {
    if (const std::optional<int> descriptor = descriptor_named(path)) return descriptor;
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return std::nullopt;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
  }
  return std::nullopt;
}

Destination destination_of(const std::string& path) {
  if (const std::optional<int> descriptor = descriptor_behind(path)) {
    return {Destination::Way::descriptor, *descriptor};
  }
  os::FileStatus status;
  if (system().path_status(path.c_str(), status) == 0 && !status.disk_file && !status.folder) {
    return {Destination::Way::open_in_place, -1};
  }
  return {};
}

// An output that is not replaced: its content is written where the name
// leads, at the time the other outputs take their names.
int write_in_place(const Destination& destination, const OutputFile& file) {
  if (destination.way == Destination::Way::descriptor) return write_all(destination.descriptor, file.content);
  const int fd = system().open_for_writing(file.path.c_str());
  if (fd < 0) return -fd;
  const int error = write_all(fd, file.content);
  const int closed = system().close(fd);
  return error != 0 ? error : (closed < 0 && closed != -EINTR ? -closed : 0);
}

std::string listed(const std::vector<OutputFile>& files, std::size_t from, std::size_t to) {
  std::string list;
  for (std::size_t k = from; k < to; ++k) list += (k > from ? ", " : "") + files[k].path;
  return list;
}

// The failure to name file `failed`, and which outputs are new and which
// are as they were when some names were given before it.
std::string naming_failure(const std::vector<OutputFile>& files, std::size_t failed, int error) {
  std::string message = files[failed].path + ": " + reason(error);
  if (failed == 0) return message;
  return message + "; written anew: " + listed(files, 0, failed) +
         "; left as they were: " + listed(files, failed, files.size());
}

// The outputs with the contents of those written in place under one name
// joined in their order, at the place of the first: a FIFO or a terminal
// is opened once and gets them one after another.
std::vector<OutputFile> joined_in_place(std::vector<OutputFile> files) {
  std::vector<OutputFile> joined;
  for (OutputFile& file : files) {
    const auto same = std::find_if(joined.begin(), joined.end(),
                                   [&](const OutputFile& other) { return other.path == file.path; });
    if (same != joined.end() && written_in_place(file.path)) {
      same->content += file.content;
    } else {
      joined.push_back(std::move(file));
    }
  }
  return joined;
}

}  // namespace

bool written_in_place(const std::string& path) { return !destination_of(path).replaced(); }

void write_outputs(std::vector<OutputFile> given, const std::function<void()>& before_commit) {
  if (given.empty()) return before_commit();
  const std::vector<OutputFile> files = joined_in_place(std::move(given));
  std::vector<Destination> destinations;
  std::vector<std::string> folders;
  for (const OutputFile& file : files) {
    destinations.push_back(destination_of(file.path));
    if (destinations.back().replaced()) folders.push_back(folder_of(file.path));
  }
  const FolderLocks locks(folders);
  for (const OutputFile& file : files) {
    // A folder in the way would only show when the file is named.
    if (fs::is_directory(file.path)) throw DataError{file.path + ": is a folder"};
  }
  os::RemovalOnSignal removal;
  std::deque<TemporaryFile> temporaries;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (destinations[k].replaced()) temporaries.emplace_back(files[k].path, removal).write(files[k].content);
  }
  before_commit();
  for (std::size_t k = 0, t = 0; k < files.size(); ++k) {
    const int error = destinations[k].replaced() ? temporaries[t++].name() : write_in_place(destinations[k], files[k]);
    if (error != 0) throw DataError{naming_failure(files, k, error)};
  }
  locks.sync();
}

}  // namespace tree
