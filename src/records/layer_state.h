#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/layer_state.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: what a RecordLayer owns. Its statements
// never nest and never interleave, so one read statement, one write
// statement and one statement context serve them all.

#include <new>
#include <optional>

#include "records/failure_codes.h"
#include "records/free_form.h"
#include "records/input_record.h"
#include "records/layout_cursor.h"
#include "records/output_record.h"
#include "records/record_layer.h"
#include "records/unit_table.h"

namespace records {

struct ReadStatement {
  explicit ReadStatement(TabSize& tab_size) : record(tab_size) {}
  InputRecord record;
  std::optional<LayoutCursor> cursor;  // empty for free-form input
  FreeFormReader free_form{record};
};

struct WriteStatement {
  static const ParsedLayout& empty_layout();
  OutputRecord record;
  LayoutCursor cursor{empty_layout()};
};

struct RecordLayer::State {
  explicit State(os::SystemCalls& system) : calls(system), units(system), tab_size(system) {}

  // Starts a statement: refuses it after a failure, else names it for a
  // failure to come.
  void start(StatementKind kind, UnitId unit) {
    if (failure) throw StatementFailed{};
    statement = FailedStatement{kind, unit};
    read.record.stop();
  }

  // Runs one step of the statement in progress; any failure inside it
  // fails the statement.
  template <typename Step>
  void run_step(Step&& step) {
    if (failure) throw StatementFailed{};
    try {
      step();
    } catch (const RecordError& error) {
      fail(error.code);
    } catch (const std::bad_alloc&) {
      fail(buffer_allocation_failed);
    }
  }

  // Closes every unit, records the failure of the statement in progress
  // (or of the closing, which replaces it) and throws StatementFailed.
  [[noreturn]] void fail(int code);

  os::SystemCalls& calls;
  UnitTable units;
  TabSize tab_size;
  FailedStatement statement{StatementKind::write, console};
  ReadStatement read{tab_size};
  WriteStatement write;
  std::optional<Failure> failure;
};

}  // namespace records
