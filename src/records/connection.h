#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/connection.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: a connection of the unit table and its
// transfer buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "system/system_calls.h"
#include "records/units.h"

namespace records {

inline constexpr std::size_t file_block_size = 8192;
inline constexpr std::size_t console_block_size = 256;

struct Connection {
  enum class Stream { file, console_input, console_output };

  UnitId id;
  Stream stream = Stream::file;
  os::SystemCalls* calls = nullptr;  // the seam of the connection's layer
  int fd = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t held = 0;          // bytes in the buffer (output: not yet written; input: filled)
  std::size_t taken = 0;         // input: bytes of the buffer already consumed
  std::uint64_t bytes_written = 0;
  std::size_t records_read = 0;  // input: the line of the current record
  bool dirty = false;
  bool write_through = false;
  bool cut_pending = false;
  bool read_only = false;
  bool byte_order_mark_pending = false;  // input: a byte order mark is dropped at the start of the data

  bool is_file() const { return stream == Stream::file; }
};

// Appends one finished record (its characters, then CR LF) to the
// connection, handing full buffers to the system. Throws RecordError with
// the system's error number when a physical write fails.
void put_record(Connection& connection, const char* characters, std::size_t length);

// Hands every held byte to the system, then makes the cut of the first
// physical write. Throws RecordError with the system's error number.
void write_out(Connection& connection);

// Throws RecordError with the system's error number for a result below 0.
void check_system(long result);

// Fills an input connection's empty buffer with one system read (more only
// to tell a byte order mark that is to be dropped); returns false at the
// end of data. Throws RecordError on a failed read.
bool fill_input(Connection& connection);

}  // namespace records
