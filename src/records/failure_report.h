#pragma once
// upgma's report of a failure on standard error: a header, the message and,
// when a statement failed, the statement line, each "? " first and a line
// feed last:
//   ? upgma Runtime Error:        (a code of the layer)  or  ? System Error:
//   ? Attempt to read past end of file
//   ? READ(UNIT=3,...             (the console is UNIT=*)

#include "records/failure.h"
#include "system/system_calls.h"

namespace records {

// Writes the report with one call (more only if the system takes part of
// it), from a fixed buffer: making it needs no storage. A report that cannot
// be written is lost.
void write_failure_report(const Failure& failure, os::SystemCalls& calls);

}  // namespace records
