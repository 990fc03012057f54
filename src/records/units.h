#pragma once
// Units: small numbers bound to named files, and the console. Every
// operation either succeeds or ends the run with a failure report.

#include <string_view>

namespace records {

// The unit a statement names: a caller's number, or the console (standard
// input for reads, standard output for writes).
struct UnitId {
  bool console = true;
  int number = 0;
};
inline constexpr UnitId console{};
constexpr UnitId unit(int number) { return UnitId{false, number}; }

// Connects `number` to the named file, opened for reading and writing and
// created empty when missing; its old content stays until the first
// physical write, which cuts the file to what this connection writes.
void open_unit(int number, std::string_view file_name);

// Writes out what the connection holds and closes the file. Closing a unit
// that is not connected does nothing.
void close_unit(int number);

// Writes out and closes every file connection, oldest first, and forgets
// the console connections. Returns the first system error met (0 if none);
// used only by the end of the run and by failure reports.
int close_all();

}  // namespace records
