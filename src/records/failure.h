#pragma once
// The two ways a run ends. Both close every unit first, so that each file
// keeps the records written to it, and then end the run by throwing
// RunEnded, which the entry point turns into the process's exit status.

#include <string_view>

#include "records/units.h"

namespace records {

enum class StatementKind { open, close, read, write };

struct RunEnded {
  int status;  // 0 after a normal end, -1 after a failure
};

// Closes all units, writes the three-line report to standard error and ends
// the run with status -1. `code` is a layer code (10000 and up) or a system
// error number.
[[noreturn]] void report_failure(int code, StatementKind kind, UnitId unit);

// The same report for a failure that a stage detects itself, with the
// stage's own message under the layer's header.
[[noreturn]] void report_program_failure(std::string_view message, StatementKind kind, UnitId unit);

// Closes all units and ends the run with status 0; if buffered output cannot
// be written out, reports that (header and message only) with status -1.
[[noreturn]] void end_run();

// Makes the layer as new: no units, no console, tab size unsettled. For
// whole runs inside one process (tests, fuzzing).
void reset_record_layer();

}  // namespace records
