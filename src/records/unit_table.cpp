/*
 * Keeps the connections in one vector and passes their buffered output to the system. Opening
 * appends a connection, and a statement finds its own through for_input or for_output. put_record
 * gathers records in the buffer, which write_out sends on when it is full, when the unit closes
 * or, on the console, after the record. Errors are thrown as RecordError, except on closing, where
 * they come back as codes so that the remaining units still get closed.
 */
#include "records/unit_table.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "records/failure_codes.h"

namespace records {
namespace {

// Offsets of the classic record layer are 32-bit: a disk file opened for
// writing must stay below 4 GiB.
constexpr std::uint64_t largest_file_size = std::uint64_t{1} << 32;

std::string trim_blanks(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

Connection* UnitTable::find(UnitId id) {
  for (Connection& connection : table_) {
    if (connection.id.console == id.console && connection.id.number == id.number) return &connection;
  }
  return nullptr;
}

Connection UnitTable::make_connection(UnitId id, Connection::Stream stream, int fd, std::size_t capacity) {
  Connection connection;
  connection.id = id;
  connection.stream = stream;
  connection.calls = calls_;
  connection.fd = fd;
  connection.capacity = capacity;
  connection.buffer = std::make_unique<char[]>(capacity);
  return connection;
}

// Both console connections are made together on first use, so finding either one shows that both
// exist. The reference points into table_ and is good only until a connection is added or removed.
Connection& UnitTable::console_connection(Connection::Stream stream) {
  if (!find(console)) {
    // The two console connections share the console's designation; they are
    // told apart by their stream.
    table_.push_back(make_connection(console, Connection::Stream::console_input, os::standard_input, console_block_size));
    Connection output =
        make_connection(console, Connection::Stream::console_output, os::standard_output, console_block_size);
    output.write_through = true;
    table_.push_back(std::move(output));
  }
  for (Connection& connection : table_) {
    if (connection.id.console && connection.stream == stream) return connection;
  }
  throw RecordError{unit_not_connected};
}

void UnitTable::open(int number, std::string_view file_name) {
  const std::string name = trim_blanks(file_name);
  int probe = calls_->open_existing(name.c_str());
  if (probe >= 0) calls_->close(probe);
  int fd = calls_->open_or_create(name.c_str());
  check_system(fd);
  os::FileStatus status;
  int asked = calls_->status(fd, status);
  // The size limit applies only to disk files, and a file of exactly 4 GiB is refused too. The
  // descriptor is not in table_ yet, so it has to be closed here before the throw.
  if (asked < 0 || (status.disk_file && status.size >= largest_file_size)) {
    calls_->close(fd);
    throw RecordError{asked < 0 ? -asked : EACCES};
  }
  Connection connection = make_connection(unit(number), Connection::Stream::file, fd, file_block_size);
  // A unit opened and closed without a write never reaches write_out, so its file keeps the old
  // content.
  connection.cut_pending = true;
  table_.push_back(std::move(connection));
}

void UnitTable::open_for_reading(int number, std::string_view file_name) {
  const std::string name = trim_blanks(file_name);
  int fd = calls_->open_existing(name.c_str());
  check_system(fd);
  // A folder opens for reading; it is refused here rather than at its
  // first read.
  os::FileStatus status;
  int asked = calls_->status(fd, status);
  if (asked < 0 || status.folder) {
    calls_->close(fd);
    throw RecordError{asked < 0 ? -asked : EISDIR};
  }
  Connection connection = make_connection(unit(number), Connection::Stream::file, fd, file_block_size);
  connection.read_only = true;
  connection.byte_order_mark_pending = true;
  table_.push_back(std::move(connection));
}

// Removes the connection from the table, writing it out and closing it;
// returns the first system error met.
int UnitTable::disconnect(std::vector<Connection>::iterator position) {
  // The entry leaves the table before the writing can fail, so close_all, which loops until the
  // table is empty, comes to an end even then.
  Connection connection = std::move(*position);
  table_.erase(position);
  if (!connection.is_file()) return 0;
  int failure = 0;
  try {
    if (connection.dirty) write_out(connection);
  } catch (const RecordError& error) {
    failure = error.code;
  }
  // The descriptor is closed even when the write failed, and the write's error is then the one
  // returned.
  int closed = calls_->close(connection.fd);
  if (failure == 0 && closed < 0) failure = -closed;
  return failure;
}

int UnitTable::close(int number) {
  for (auto position = table_.begin(); position != table_.end(); ++position) {
    if (!position->id.console && position->id.number == number) return disconnect(position);
  }
  return 0;
}

int UnitTable::close_all() {
  int first_failure = 0;
  while (!table_.empty()) {
    int failure = disconnect(table_.begin());
    if (first_failure == 0) first_failure = failure;
  }
  return first_failure;
}

Connection& UnitTable::for_input(UnitId id) {
  if (id.console) return console_connection(Connection::Stream::console_input);
  Connection* connection = find(id);
  if (!connection) throw RecordError{unit_not_connected};
  return *connection;
}

Connection& UnitTable::for_output(UnitId id) {
  if (id.console) return console_connection(Connection::Stream::console_output);
  Connection* connection = find(id);
  if (!connection) throw RecordError{unit_not_connected};
  if (connection->read_only) throw RecordError{unit_open_for_reading};
  return *connection;
}

// A buffer that the system refused is dropped, so that closing the unit
// later does not try it again.
void write_out(Connection& connection) {
  const char* bytes = connection.buffer.get();
  std::size_t left = connection.held;
  connection.held = 0;
  connection.dirty = false;
  while (left > 0) {
    long put = connection.calls->write(connection.fd, bytes, left);
    // A write that takes no bytes counts as a full disk; otherwise `left` would not shrink and the
    // loop could go on forever.
    if (put == 0) put = -ENOSPC;
    check_system(put);
    bytes += put;
    left -= static_cast<std::size_t>(put);
    connection.bytes_written += static_cast<std::uint64_t>(put);
  }
  if (connection.cut_pending) {
    connection.cut_pending = false;
    os::FileStatus status;
    check_system(connection.calls->status(connection.fd, status));
    // The cut follows the writing: an old file of 20000 bytes whose first write_out sends 8192 is
    // cut to 8192, and later blocks extend it. When the new bytes reach the old end or pass it,
    // there is nothing to cut.
    if (status.disk_file && status.size > connection.bytes_written) {
      check_system(connection.calls->cut(connection.fd, connection.bytes_written));
    }
  }
}

void put_record(Connection& connection, const char* characters, std::size_t length) {
  static constexpr char record_end[2] = {'\r', '\n'};
  auto append = [&connection](const char* bytes, std::size_t count) {
    while (count > 0) {
      std::size_t room = connection.capacity - connection.held;
      std::size_t part = count < room ? count : room;
      std::copy(bytes, bytes + part, connection.buffer.get() + connection.held);
      connection.held += part;
      connection.dirty = true;
      bytes += part;
      count -= part;
      // Writing out as soon as the buffer is full keeps `room` above zero, so each pass makes
      // progress. With an empty buffer of 8192, a record of 10000 characters sends one block and
      // leaves 1808 held, 1810 with its line end.
      if (connection.held == connection.capacity) write_out(connection);
    }
  };
  append(characters, length);
  append(record_end, sizeof record_end);
  // Nothing is held here when the record and its line end have just filled the buffer.
  if (connection.write_through && connection.held > 0) write_out(connection);
}
}  // namespace records
