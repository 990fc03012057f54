/*
 * Starts each open or close as a statement in the shared State, then hands the work to its unit
 * table. An error from closing a unit goes to State::fail, which closes every other unit, stores a
 * Failure and throws StatementFailed. end_run closes the units outside a statement, and the
 * destructor drops the error code.
 */
#include "records/record_layer.h"

#include "records/layer_state.h"

namespace records {

RecordLayer::RecordLayer(os::SystemCalls& calls) : state_(std::make_unique<State>(calls)) {}

RecordLayer::~RecordLayer() { state_->units.close_all(); }

void RecordLayer::State::fail(int code) {
  Failure recorded;
  // Codes below 10000 are taken as the system's own error numbers.
  recorded.kind = code >= 10000 ? FailureKind::program : FailureKind::system;
  recorded.code = code;
  recorded.message = failure_message(code);
  recorded.statement = statement;
  // Before the closing takes the record's connection away.
  if (statement.kind == StatementKind::read && read.record.started()) recorded.input = read.record.place(code);
  read.record.stop();
  // An error met while closing replaces the one being reported, and the report then names no
  // statement and no input place.
  if (int closing = units.close_all(); closing != 0) {
    recorded = Failure{FailureKind::system, closing, failure_message(closing), std::nullopt, std::nullopt};
  }
  failure = std::move(recorded);
  throw StatementFailed{};
}

void RecordLayer::fail(int code, StatementKind kind, UnitId unit) {
  state_->start(kind, unit);
  state_->fail(code);
}

void RecordLayer::end_run() {
  // A run that has already failed throws again here, and its Failure stays as first recorded.
  if (state_->failure) throw StatementFailed{};
  if (int closing = state_->units.close_all(); closing != 0) {
    state_->failure = Failure{FailureKind::system, closing, failure_message(closing), std::nullopt, std::nullopt};
    throw StatementFailed{};
  }
}

const std::optional<Failure>& RecordLayer::failure() const { return state_->failure; }

void RecordLayer::open_unit(int number, std::string_view file_name) {
  State& state = *state_;
  state.start(StatementKind::open, unit(number));
  state.run_step([&] { state.units.open(number, file_name); });
}

void RecordLayer::open_unit_for_reading(int number, std::string_view file_name) {
  State& state = *state_;
  state.start(StatementKind::open, unit(number));
  state.run_step([&] { state.units.open_for_reading(number, file_name); });
}

void RecordLayer::close_unit(int number) {
  State& state = *state_;
  state.start(StatementKind::close, unit(number));
  if (int failure = state.units.close(number); failure != 0) state.fail(failure);
}

}  // namespace records
