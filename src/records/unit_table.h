#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/unit_table.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: the connections in the order they were
// made, a unit number having at most one; lookups search by number. The
// two console connections come into being at the first console statement.

#include <string_view>
#include <vector>

#include "records/connection.h"
#include "system/system_calls.h"
#include "records/units.h"

namespace records {

class UnitTable {
 public:
  explicit UnitTable(os::SystemCalls& calls) : calls_(&calls) {}

  // Throw RecordError with the system's error number.
  void open(int number, std::string_view file_name);
  void open_for_reading(int number, std::string_view file_name);

  // Removes the connection of `number`, writing it out and closing it;
  // returns the first system error met, 0 if none (also when the unit is
  // not connected).
  int close(int number);

  // Writes out and closes every file connection, oldest first, and forgets
  // the console connections. Returns the first system error met (0 if none).
  int close_all();

  // The connection a statement names. Throws RecordError for a file unit
  // that is not connected, or open for reading only when written.
  Connection& for_input(UnitId id);
  Connection& for_output(UnitId id);

 private:
  Connection* find(UnitId id);
  Connection& console_connection(Connection::Stream stream);
  Connection make_connection(UnitId id, Connection::Stream stream, int fd, std::size_t capacity);
  int disconnect(std::vector<Connection>::iterator position);

  os::SystemCalls* calls_;
  std::vector<Connection> table_;
};

}  // namespace records
