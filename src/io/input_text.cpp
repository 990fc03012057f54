/*
 * Reads an input's bytes forward into a sliding window and hands out views of it, from a
 * descriptor or from bytes in memory. bytes_from drives the reading: read_more appends to kept_
 * and passes each fresh piece to count_lines, which advances read_, while forget_before drops the
 * front of the window. Between calls kept_ holds the offsets from first_ up to read_. The free
 * functions work out the memory bound and word the refusals.
 */
#include "io/input_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include "io/line_ends.h"
#include "system/memory_limits.h"
#include "system/system_calls.h"

namespace io {
namespace {

os::SystemCalls& system() { return os::posix_system_calls(); }

constexpr std::size_t chunk = 65536;
constexpr std::size_t largest_read = std::size_t{16} << 20;

}  // namespace

// An unknown memory size counts as the largest std::size_t, so that a limit on the address space
// still bounds the result. With 16 GiB of memory and a limit of 4 GiB this gives 2 GiB.
std::size_t memory_to_hold() {
  std::uint64_t memory = os::physical_memory().value_or(static_cast<std::size_t>(-1));
  if (const std::optional<std::uint64_t> limit = os::address_space_limit()) memory = std::min(memory, *limit);
  return static_cast<std::size_t>(memory / 2);
}

std::string matrix_beyond_memory(const std::string& things) {
  return things + ": their matrix cannot be held in " + std::to_string(memory_to_hold()) + " bytes, " +
         memory_to_hold_text;
}

std::string pairs_beyond_memory(std::size_t count, std::size_t pairs, std::uint64_t bytes) {
  const std::size_t most = memory_to_hold();
  return std::to_string(count) + " things and " + std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") +
         " need " + std::to_string(bytes) + " bytes for their merges, more than " + std::to_string(most) +
         " bytes, " + memory_to_hold_text + ": number only the things that the pairs name, or run where more " +
         "memory is free";
}

std::string open_failure(int error) {
  if (error == ENOENT) return "no such file";
  if (error == EISDIR) return "is a folder";
  return std::generic_category().message(error);
}

InputText::InputText(std::string path) : path_(std::move(path)), capacity_(memory_to_hold()) {
  // As Python's open refuses it: the system would open a shorter path.
  if (path_.find('\0') != std::string::npos) throw read_error_at(shown(path_), 0, 0, "embedded null byte in the path");
  const bool standard = path_ == "-";
  fd_ = standard ? os::standard_input : system().open_existing(path_.c_str());
  // A negative descriptor is the negated error number. owned_ is set only after this test, and
  // stays false for standard input, which the destructor then leaves open.
  if (fd_ < 0) throw read_error_at(path_, 0, 0, open_failure(-fd_));
  owned_ = !standard;
  os::FileStatus status;
  const bool known = system().status(fd_, status) == 0;
  if (known && status.folder) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (owned_) system().close(fd_);
    throw read_error_at(path_, 0, 0, open_failure(EISDIR));
  }
  // Any other input keeps memory_to_hold() as its capacity and cannot be reread.
  if (known && status.disk_file) {
    capacity_ = std::min(capacity_, static_cast<std::size_t>(status.size));
    rereadable_ = true;
  }
}

InputText::InputText(std::string path, std::string bytes)
    : path_(std::move(path)), memory_(std::move(bytes)), capacity_(memory_.size()), rereadable_(true) {}

InputText::~InputText() {
  if (owned_ && fd_ >= 0) system().close(fd_);
}

InputText::InputText(InputText&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      owned_(other.owned_),
      ended_(other.ended_),
      kept_(std::move(other.kept_)),
      first_(other.first_),
      read_(other.read_),
      lines_(other.lines_),
      line_start_(other.line_start_),
      memory_(std::move(other.memory_)),
      memory_taken_(other.memory_taken_),
      capacity_(other.capacity_),
      most_kept_(other.most_kept_),
      rereadable_(other.rereadable_) {
  // Both objects now hold the same descriptor number, and only the new one may close it.
  other.owned_ = false;
}

void InputText::reread() {
  // Bytes in memory have no descriptor to rewind: memory_ is copied from, not consumed, so setting
  // memory_taken_ to 0 is enough.
  if (const int rewound = fd_ >= 0 ? system().rewind(fd_) : 0; rewound != 0) {
    throw read_error_at(path_, 0, 0, "cannot be read again: " + std::generic_category().message(-rewound));
  }
  // The swap gives the buffer back, which clear() need not do.
  std::string().swap(kept_);
  first_ = read_ = line_start_ = memory_taken_ = 0;
  lines_ = 1;
  ended_ = false;
}

void InputText::read_more(std::size_t wanted_end) {
  while (read_ < wanted_end && !ended_) {
    // A file of 1,000,000 bytes, asked for 4 MiB from its start, is read with a size of 1,000,001;
    // if that takes it whole, the next size, 1, is raised to a chunk and that read finds the end.
    const std::size_t before = kept_.size();
    // Large readings of a file in large reads, so that a slice reader's
    // batch costs few calls; no more than the file's bytes and one to see
    // its end, so that a small file takes little memory.
    const std::size_t size =
        fd_ >= 0 && rereadable_ ? std::clamp(std::min(wanted_end - read_, capacity_ - read_ + 1), chunk, largest_read)
                                : chunk;
    kept_.resize(before + size);
    const long got = fd_ >= 0 ? system().read(fd_, kept_.data() + before, size) : take_from_memory(kept_.data() + before);
    if (got < 0) {
      kept_.resize(before);
      throw read_error_at(path_, 0, 0, "cannot be read: " + std::generic_category().message(static_cast<int>(-got)));
    }
    kept_.resize(before + static_cast<std::size_t>(got));
    if (got == 0) {
      // Stays set until reread(), so later calls do not ask an ended input again.
      ended_ = true;
      return;
    }
    count_lines(std::string_view(kept_.data() + before, static_cast<std::size_t>(got)));
    // Only bytes kept cost memory: a reader that forgets as it goes reads
    // any length, and a reader that keeps them all stops at half the memory.
    if (kept_.size() > most_kept_) {
      throw read_error_at(path_, 0, 0,
                          "is larger than " + std::to_string(most_kept_) + " bytes, " + memory_to_hold_text);
    }
  }
}

// lines_ and line_start_ are brought up to the NUL byte before the throw, so that its place is
// right: in "ab\ncd\0" at offset 0, line_start_ becomes 3 and the column 5 - 3 + 1 = 3. read_
// moves last, since the offsets above count from the start of the fresh bytes.
void InputText::count_lines(std::string_view fresh) {
  const void* const nul = std::memchr(fresh.data(), '\0', fresh.size());
  const std::string_view clean = fresh.substr(0, nul == nullptr ? fresh.size() : static_cast<const char*>(nul) - fresh.data());
  lines_ += count_line_ends(clean);
  const std::size_t last_line_end = clean.rfind('\n');
  if (last_line_end != std::string_view::npos) line_start_ = read_ + last_line_end + 1;
  if (nul != nullptr) {
    throw read_error_at(path_, lines_, read_ + clean.size() - line_start_ + 1, "a NUL byte: a matrix file is text");
  }
  read_ += fresh.size();
}

// Returns 0 once all is taken, which read_more sees as the end, as with a descriptor. The buffer
// must have room for a chunk.
long InputText::take_from_memory(char* buffer) {
  const std::size_t count = std::min(chunk, memory_.size() - memory_taken_);
  std::memcpy(buffer, memory_.data() + memory_taken_, count);
  memory_taken_ += count;
  return static_cast<long>(count);
}

std::string_view InputText::bytes_from(std::size_t offset, std::size_t wanted) {
  // A sum that would overflow becomes the largest offset, so a huge `wanted` means reading to the
  // end.
  const std::size_t wanted_end = wanted > static_cast<std::size_t>(-1) - offset ? static_cast<std::size_t>(-1)
                                                                                 : offset + wanted;
  read_more(wanted_end);
  if (offset >= read_) return {};
  // The view can be longer or shorter than `wanted`. It points into kept_, so a later call that
  // reads, forgets or rereads can invalidate it.
  return std::string_view(kept_).substr(offset - first_);
}

void InputText::forget_before(std::size_t offset) {
  if (offset <= first_) return;
  // An offset past what was read forgets only the bytes at hand.
  const std::size_t drop = std::min(offset, read_) - first_;
  // Only a whole chunk's worth, so that forgetting costs little.
  if (drop < chunk) return;
  kept_.erase(0, drop);
  first_ += drop;
}

InputText read_input(const std::string& path) { return InputText(path); }

}  // namespace io
