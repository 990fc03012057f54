#pragma once
// An in-memory folder behind the record layer's system seam: files are
// byte strings, the console is two strings, and nothing reaches the disk.
// Fuzz targets make one per input, with a layer of its own, so that runs
// are fast, repeatable and independent of each other.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "records/record_layer.h"
#include "support/fake_console.h"
#include "system/system_calls.h"

namespace fuzzing {

class MemorySystem final : public os::SystemCalls, public harness::FakeConsole {
 public:
  std::map<std::string, std::string> files;
  std::optional<std::string> tab_size;  // the value of TABSIZE, if set
  // The most bytes one read delivers, as a pipe may deliver fewer than
  // asked; 0 delivers all that is asked for and available.
  std::size_t largest_read = 0;

  int open_existing(const char* path) override;
  int open_or_create(const char* path) override;
  long read(int fd, void* buffer, std::size_t size) override;
  long write(int fd, const void* bytes, std::size_t size) override;
  int status(int fd, os::FileStatus& status) override;
  int cut(int fd, std::uint64_t length) override;
  int close(int fd) override;
  const char* environment(const char* name) override;
  int open_folder(const char* path) override;
  int lock(int fd) override;

  // Descriptors opened and not yet closed.
  std::size_t open_count() const { return open_.size(); }

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
  };
  int add(const std::string& name);

  std::map<int, OpenFile> open_;
  int next_fd_ = 3;
};

// Runs a piece of a run on `layer`; returns the layer's failure when a
// statement failed, nullopt when the piece returned normally.
template <typename Piece>
std::optional<records::Failure> run_piece(records::RecordLayer& layer, Piece&& piece);

// Whether the failure names a read statement of `unit`.
bool names_read_of(const records::Failure& failure, int unit);

// Whether two outcomes failed alike: the same code and statement, at the
// same place.
bool same_failure(const std::optional<records::Failure>& a, const std::optional<records::Failure>& b);

// Whether `errors` is one well-formed failure report: two or three lines,
// each "? " first and a line feed last, under one of the two headers.
bool is_one_report(const std::string& errors);

// Stops the fuzzer with a crash when a promise is broken.
[[noreturn]] void broken(const char* promise);
inline void require(bool kept, const char* promise) {
  if (!kept) broken(promise);
}

}  // namespace fuzzing

template <typename Piece>
std::optional<records::Failure> fuzzing::run_piece(records::RecordLayer& layer, Piece&& piece) {
  try {
    piece();
  } catch (const records::StatementFailed&) {
    require(layer.failure().has_value(), "a failed statement leaves its failure");
    return layer.failure();
  }
  require(!layer.failure(), "a piece that returns has no failure");
  return std::nullopt;
}
