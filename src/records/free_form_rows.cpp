#include "records/free_form_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "records/connection.h"
#include "records/failure_codes.h"
#include "records/free_form.h"
#include "records/input_record.h"
#include "system/system_calls.h"

namespace records {
namespace {

bool lacks_last_line_end(std::string_view bytes) { return !bytes.empty() && bytes.back() != '\n'; }

// The seam under the connection: its one input is the bytes in memory,
// and after them the line end of a last line that lacks one. The
// environment (TABSIZE) is the process's, as upgma's is.
class BytesSystem final : public os::SystemCalls {
 public:
  explicit BytesSystem(std::string_view bytes) : bytes_(bytes), line_end_owed_(lacks_last_line_end(bytes)) {}

  int open_existing(const char*) override { return -EROFS; }
  int open_or_create(const char*) override { return -EROFS; }
  long read(int, void* buffer, std::size_t size) override {
    const std::size_t given = std::min(size, bytes_.size() - position_);
    // For the text "1 2" successive large reads give 3 bytes, then the single line feed, then 0
    // for the end. A read of size 0 leaves the line feed owed.
    if (given == 0) {
      if (!line_end_owed_ || size == 0) return 0;
      line_end_owed_ = false;
      *static_cast<char*>(buffer) = '\n';
      return 1;
    }
    std::memcpy(buffer, bytes_.data() + position_, given);
    position_ += given;
    return static_cast<long>(given);
  }
  long write(int, const void*, std::size_t) override { return -EBADF; }
  int status(int, os::FileStatus& status) override {
    // The size counts the owed line feed, so it equals what the reads deliver: 4 for "1 2".
    status = {true, false, size_with_last_line_end(bytes_)};
    return 0;
  }
  int cut(int, std::uint64_t) override { return -EBADF; }
  int close(int) override { return 0; }
  const char* environment(const char* name) override { return os::posix_system_calls().environment(name); }
  int open_folder(const char*) override { return -ENOTDIR; }
  int lock(int) override { return -EBADF; }

 private:
  // A view only: the caller's text must outlive the reader.
  std::string_view bytes_;
  std::size_t position_ = 0;
  bool line_end_owed_;
};

}  // namespace

std::size_t size_with_last_line_end(std::string_view bytes) {
  return bytes.size() + (lacks_last_line_end(bytes) ? 1 : 0);
}

struct FreeFormRows::State {
  explicit State(std::string_view bytes) : system(bytes), tab_size(system), record(tab_size) {
    connection.id = unit(1);
    connection.calls = &system;
    connection.fd = 0;
    connection.capacity = file_block_size;
    connection.buffer = std::make_unique<char[]>(file_block_size);
    connection.read_only = true;
    connection.byte_order_mark_pending = true;
    record.start(connection);
  }

  // Runs one step of the reading; a failure inside it becomes an Error at
  // the place the record gives.
  template <typename Step>
  void run(Step&& step) {
    try {
      step();
    } catch (const RecordError& error) {
      throw Error{error.code, record.place(error.code)};
    } catch (const std::bad_alloc&) {
      throw Error{buffer_allocation_failed, record.place(buffer_allocation_failed)};
    }
  }

  // The order matters: each member is built from, or points to, ones declared above it. These
  // inner pointers also mean a State must stay where it was built.
  BytesSystem system;
  TabSize tab_size;
  Connection connection;
  InputRecord record;
  FreeFormReader free_form{record};
};

FreeFormRows::FreeFormRows(std::string_view bytes) : state_(std::make_unique<State>(bytes)) {}

FreeFormRows::~FreeFormRows() = default;

bool FreeFormRows::at_end() {
  Connection& connection = state_->connection;
  bool at_end = false;
  // May refill the buffer but takes no line from it, so the next line is still there to read.
  state_->run([&] { at_end = connection.taken == connection.held && !fill_input(connection); });
  return at_end;
}

bool FreeFormRows::next_line_is_blank() {
  bool blank = false;
  state_->run([&] {
    state_->record.read_next();
    blank = state_->record.text().find_first_not_of(" \t") == std::string_view::npos;
  });
  return blank;
}

void FreeFormRows::begin_row() {
  state_->run([&] {
    // A fresh reader drops what the last row left over: unused repeats, a slash, a comma still
    // allowed.
    state_->free_form = FreeFormReader(state_->record);
    state_->record.read_next();
  });
}

void FreeFormRows::read_value(float& cell) {
  // Repeats outlast the call: "3*2.5" fills this cell and those of the next two calls.
  state_->run([&] { state_->free_form.next_reals(std::span<float>(&cell, 1)); });
}

void FreeFormRows::read_value(double& cell) {
  state_->run([&] { state_->free_form.next_doubles(std::span<double>(&cell, 1)); });
}

bool FreeFormRows::row_ended() const { return state_->free_form.ended_by_slash(); }

std::size_t FreeFormRows::line() const { return state_->record.line(); }

}  // namespace records
