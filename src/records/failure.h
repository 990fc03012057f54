#pragma once
// How a statement of the record layer fails: the layer closes every unit,
// so that each file keeps the records written to it, records one Failure
// and ends the statement by throwing StatementFailed. The first failure
// sticks: every later statement of the same layer throws at once.

#include <cstddef>
#include <optional>
#include <string>

#include "records/units.h"

namespace records {

enum class StatementKind { open, close, read, write };

// A program failure carries a code of the layer (10000 and up, the layer's
// message table); a system failure the system's error number.
enum class FailureKind { program, system };

struct FailedStatement {
  StatementKind kind;
  UnitId unit;
};

// Where a read statement stood when it failed.
struct InputPlace {
  // The line of the record in progress, counted from 1 on its unit; at the
  // end of the data, the line that could not be had.
  std::size_t line = 0;
  // For a value that could not be converted: its text and the column of its
  // first character (from 1, in the record as read: tabs expanded, carriage
  // returns dropped). Otherwise empty and 0.
  std::string value;
  std::size_t column = 0;
  // The data ended inside a line that has no line end.
  bool unended_line = false;
};

struct Failure {
  FailureKind kind = FailureKind::program;
  int code = 0;
  std::string message;  // the layer's text for the code, or the system's
  // The statement that failed; none when closing the units failed, which
  // replaces whatever failure came first.
  std::optional<FailedStatement> statement;
  std::optional<InputPlace> input;  // read statements
};

// Thrown by a statement that failed; the failure is the layer's.
struct StatementFailed {};

// The text of a failure code: the layer's message for 10000 and up, else
// the system's message for the error number.
std::string failure_message(int code);

}  // namespace records
