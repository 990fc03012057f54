#pragma once
// Internal to the record layer: a connection of the unit table and its
// transfer buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "records/units.h"

namespace records {

inline constexpr std::size_t file_block_size = 8192;
inline constexpr std::size_t console_block_size = 256;

struct Connection {
  enum class Stream { file, console_input, console_output };

  UnitId id;
  Stream stream = Stream::file;
  int fd = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t held = 0;          // bytes in the buffer (output: not yet written; input: filled)
  std::size_t taken = 0;         // input: bytes of the buffer already consumed
  std::uint64_t bytes_written = 0;
  bool dirty = false;
  bool write_through = false;
  bool cut_pending = false;

  bool is_file() const { return stream == Stream::file; }
};

// The connection a statement names; the console connections come into
// being at the first console statement. Throws RecordError for a file unit
// that is not connected.
Connection& connection_for_input(UnitId id);
Connection& connection_for_output(UnitId id);

// Appends one finished record (its characters, then CR LF) to the
// connection, handing full buffers to the system. Throws RecordError with
// the system's error number when a physical write fails.
void put_record(Connection& connection, const char* characters, std::size_t length);

// Fills an input connection's empty buffer with one system read; returns
// false at the end of data. Throws RecordError on a failed read.
bool fill_input(Connection& connection);

// Drops every connection without writing or closing anything.
void forget_units();

}  // namespace records
