#include "records/connection.h"

#include <string_view>

#include "records/failure_codes.h"

namespace records {

void check_system(long result) {
  if (result < 0) throw RecordError{static_cast<int>(-result)};
}

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Passes over a UTF-8 byte order mark at the start of the data just read,
// reading on while the bytes held so far could still begin one.
void drop_byte_order_mark(Connection& connection) {
  connection.byte_order_mark_pending = false;
  auto held = [&connection] { return std::string_view(connection.buffer.get(), connection.held); };
  while (connection.held < byte_order_mark.size() && byte_order_mark.starts_with(held())) {
    long got = connection.calls->read(connection.fd, connection.buffer.get() + connection.held,
                                      connection.capacity - connection.held);
    check_system(got);
    if (got == 0) break;
    connection.held += static_cast<std::size_t>(got);
  }
  if (held().starts_with(byte_order_mark)) connection.taken = byte_order_mark.size();
}

}  // namespace

bool fill_input(Connection& connection) {
  for (;;) {
    connection.taken = 0;
    connection.held = 0;
    long got = connection.calls->read(connection.fd, connection.buffer.get(), connection.capacity);
    check_system(got);
    if (got == 0) return false;
    connection.held = static_cast<std::size_t>(got);
    if (connection.byte_order_mark_pending) drop_byte_order_mark(connection);
    // Data that held nothing but the mark: read on.
    if (connection.taken < connection.held) return true;
  }
}

}  // namespace records
