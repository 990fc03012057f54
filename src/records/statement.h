#pragma once
// Internal to the record layer: the one statement in progress. Its kind and
// unit name the statement in a failure report.

#include <new>

#include "records/failure.h"
#include "records/failure_codes.h"
#include "records/units.h"

namespace records {

struct StatementContext {
  StatementKind kind = StatementKind::write;
  UnitId unit;
};

StatementContext& current_statement();

// Runs one step of a statement; any failure inside it ends the run with a
// report naming the statement.
template <typename Step>
void run_statement_step(Step&& step) {
  try {
    step();
  } catch (const RecordError& error) {
    report_failure(error.code, current_statement().kind, current_statement().unit);
  } catch (const std::bad_alloc&) {
    report_failure(buffer_allocation_failed, current_statement().kind, current_statement().unit);
  }
}

}  // namespace records
