/*
 * Keeps one table of connections shared by the whole process, finds the one a statement names, and
 * moves bytes between its buffer and the system. open_unit adds a file connection, and the first
 * request for the console adds its two. put_record gathers records in a connection's buffer and
 * write_out passes them on when the buffer fills, when a write-through record ends, or when
 * disconnect closes the unit. Failures travel as RecordError, except that disconnect turns them
 * into a return value so that closing can carry on.
 */
#include "records/units.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "records/connection.h"
#include "records/statement.h"
#include "records/system_calls.h"

namespace records {
namespace {

// Offsets of the classic record layer are 32-bit: a disk file must stay
// below 4 GiB.
constexpr std::uint64_t largest_file_size = std::uint64_t{1} << 32;

std::vector<Connection>& unit_table() {
  static std::vector<Connection> table;
  return table;
}

// The console flag is compared as well as the number, so unit(0) never matches the console, whose
// number is also 0. The pointer leads into the vector: adding or removing a connection can leave
// it dangling.
Connection* find_connection(UnitId id) {
  for (Connection& connection : unit_table()) {
    if (connection.id.console == id.console && connection.id.number == id.number) return &connection;
  }
  return nullptr;
}

// Turns the negative results of the system seam into exceptions: -2 is thrown as code 2, while 0
// and positive counts pass.
void check_system(long result) {
  if (result < 0) throw RecordError{static_cast<int>(-result)};
}

// Strips blanks at both ends and nothing else: "  A.DAT " becomes "A.DAT", inner blanks and tabs
// stay, and an all-blank name becomes empty. The result still points into the caller's characters.
std::string_view trim_blanks(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

Connection make_connection(UnitId id, Connection::Stream stream, int fd, std::size_t capacity) {
  Connection connection;
  connection.id = id;
  connection.stream = stream;
  connection.fd = fd;
  connection.capacity = capacity;
  connection.buffer = std::make_unique<char[]>(capacity);
  return connection;
}

// Finding either console connection is enough, because the two are added together here.
void ensure_console() {
  if (find_connection(console)) return;
  // The two console connections share the console's designation; they are
  // told apart by their stream.
  unit_table().push_back(
      make_connection(console, Connection::Stream::console_input, standard_input, console_block_size));
  Connection output =
      make_connection(console, Connection::Stream::console_output, standard_output, console_block_size);
  // Makes put_record send each console record on as it ends instead of waiting for a full block.
  output.write_through = true;
  unit_table().push_back(std::move(output));
}

// Searches by stream, since find_connection cannot tell the two console connections apart and
// would return the first.
Connection& console_connection(Connection::Stream stream) {
  ensure_console();
  for (Connection& connection : unit_table()) {
    if (connection.id.console && connection.stream == stream) return connection;
  }
  throw RecordError{unit_not_connected};
}

// Hands every held byte to the system. A buffer that the system refused is
// dropped, so that closing the unit later does not try it again.
void write_out(Connection& connection) {
  const char* bytes = connection.buffer.get();
  std::size_t left = connection.held;
  // Cleared before the first system call, because check_system may throw out of the loop below.
  connection.held = 0;
  connection.dirty = false;
  while (left > 0) {
    long put = system_calls().write(connection.fd, bytes, left);
    // A write that accepts nothing would repeat this loop forever, so it counts as a full device.
    if (put == 0) put = -ENOSPC;
    check_system(put);
    bytes += put;
    left -= static_cast<std::size_t>(put);
    connection.bytes_written += static_cast<std::uint64_t>(put);
  }
  // Shortens an older, longer file once, after the first successful write-out: with 20000 bytes on
  // disk and 8192 written, the file is cut to 8192 and later blocks extend it. Waiting until now
  // means that a file opened but never written keeps its contents.
  if (connection.cut_pending) {
    connection.cut_pending = false;
    FileStatus status;
    check_system(system_calls().status(connection.fd, status));
    if (status.disk_file && status.size > connection.bytes_written) {
      check_system(system_calls().cut(connection.fd, connection.bytes_written));
    }
  }
}

// Removes the connection from the table, writing it out and closing it;
// returns the first system error met.
int disconnect(std::vector<Connection>::iterator position) {
  // Taken out of the table before any system call, so the entry is gone whatever fails afterwards.
  // The erase also invalidates the caller's iterator.
  Connection connection = std::move(*position);
  unit_table().erase(position);
  // Leaves before the close, so the standard streams stay open.
  if (!connection.is_file()) return 0;
  int failure = 0;
  try {
    if (connection.dirty) write_out(connection);
  } catch (const RecordError& error) {
    failure = error.code;
  }
  int closed = system_calls().close(connection.fd);
  // The descriptor is closed even after a failed write, and the write's error takes precedence
  // over the close's.
  if (failure == 0 && closed < 0) failure = -closed;
  return failure;
}

}  // namespace

void open_unit(int number, std::string_view file_name) {
  current_statement() = StatementContext{StatementKind::open, unit(number)};
  run_statement_step([&] {
    std::string name(trim_blanks(file_name));
    int probe = system_calls().open_existing(name.c_str());
    if (probe >= 0) system_calls().close(probe);
    int fd = system_calls().open_or_create(name.c_str());
    check_system(fd);
    FileStatus status;
    int asked = system_calls().status(fd, status);
    // Until a connection holds the descriptor, it has to be closed here before throwing. A disk
    // file of 4294967295 bytes is still accepted; one byte more is refused with EACCES.
    if (asked < 0 || (status.disk_file && status.size >= largest_file_size)) {
      system_calls().close(fd);
      throw RecordError{asked < 0 ? -asked : EACCES};
    }
    Connection connection = make_connection(unit(number), Connection::Stream::file, fd, file_block_size);
    connection.cut_pending = true;
    unit_table().push_back(std::move(connection));
  });
}

void close_unit(int number) {
  current_statement() = StatementContext{StatementKind::close, unit(number)};
  std::vector<Connection>& table = unit_table();
  for (auto position = table.begin(); position != table.end(); ++position) {
    if (!position->id.console && position->id.number == number) {
      int failure = disconnect(position);
      if (failure != 0) report_failure(failure, StatementKind::close, unit(number));
      // Stops here because disconnect has invalidated the iterator. A number with no connection
      // falls out of the loop without reporting anything.
      return;
    }
  }
}

int close_all() {
  int first_failure = 0;
  std::vector<Connection>& table = unit_table();
  while (!table.empty()) {
    int failure = disconnect(table.begin());
    // A failure does not stop the loop: results of 0, 28 and 5 close all three connections and
    // return 28. Each disconnect erases the front entry, which is what ends the loop.
    if (first_failure == 0) first_failure = failure;
  }
  return first_failure;
}

// The reference points into the table's vector, so it must not be kept across an open or close.
// The console is connected on demand; a file unit must have been opened.
Connection& connection_for_input(UnitId id) {
  if (id.console) return console_connection(Connection::Stream::console_input);
  Connection* connection = find_connection(id);
  if (!connection) throw RecordError{unit_not_connected};
  return *connection;
}

Connection& connection_for_output(UnitId id) {
  if (id.console) return console_connection(Connection::Stream::console_output);
  Connection* connection = find_connection(id);
  if (!connection) throw RecordError{unit_not_connected};
  return *connection;
}

void put_record(Connection& connection, const char* characters, std::size_t length) {
  static constexpr char record_end[2] = {'\r', '\n'};
  auto append = [&connection](const char* bytes, std::size_t count) {
    while (count > 0) {
      // Never zero for a buffer with capacity, since a full one is written out at once and
      // write_out empties it even when it throws. With capacity 10, 7 bytes held and 5 to add, 3
      // are copied, 10 written, and the last 2 start the next block.
      std::size_t room = connection.capacity - connection.held;
      std::size_t part = count < room ? count : room;
      std::copy(bytes, bytes + part, connection.buffer.get() + connection.held);
      connection.held += part;
      connection.dirty = true;
      bytes += part;
      count -= part;
      if (connection.held == connection.capacity) write_out(connection);
    }
  };
  append(characters, length);
  append(record_end, sizeof record_end);
  // Nothing is held when the record end exactly filled the buffer, as append has then already
  // written it.
  if (connection.write_through && connection.held > 0) write_out(connection);
}

bool fill_input(Connection& connection) {
  // Reset before the read, so that a failure or end of file leaves an empty buffer rather than old
  // bytes. False means end of file; a short read is still true.
  connection.taken = 0;
  connection.held = 0;
  long got = system_calls().read(connection.fd, connection.buffer.get(), connection.capacity);
  check_system(got);
  if (got == 0) return false;
  connection.held = static_cast<std::size_t>(got);
  return true;
}

// Drops the entries without calling write_out or close; close_all is the way to finish units
// properly.
void forget_units() { unit_table().clear(); }

}  // namespace records
