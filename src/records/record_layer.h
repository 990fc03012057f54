#pragma once
// The record layer of one run, or of one reading of a file: the unit table,
// the statement in progress, the tab size and the failure that ended the
// statements. Every open, close, read and write is one statement; a
// statement either succeeds or closes every unit, records its Failure and
// throws StatementFailed (failure.h). Layers share nothing: several may live
// at once, one per thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "records/failure.h"
#include "records/layout.h"
#include "system/system_calls.h"
#include "records/units.h"
#include "records/word.h"

namespace records {

class RecordLayer {
 public:
  // Every call to the system goes through `calls`, which must outlive the layer.
  explicit RecordLayer(os::SystemCalls& calls = os::posix_system_calls());
  // Writes out and closes whatever is still connected; a failure then is not told.
  ~RecordLayer();
  RecordLayer(const RecordLayer&) = delete;
  RecordLayer& operator=(const RecordLayer&) = delete;

  // Units. `open_unit` connects `number` to the named file (blanks around
  // the name removed), opened for reading and writing and created empty when
  // missing; its old content stays until the first physical write, which
  // cuts the file to what this connection writes. `open_unit_for_reading`
  // opens an existing file for reading only and creates nothing: a missing
  // file or a folder fails the open; a UTF-8 byte order mark at the start
  // of its data is passed over, as the text files of other programs may
  // begin with one. Closing a unit writes out what it holds;
  // closing a unit that is not connected does nothing.
  void open_unit(int number, std::string_view file_name);
  void open_unit_for_reading(int number, std::string_view file_name);
  void close_unit(int number);

  // Write statements: begin_write, one write_item per item, end_write. Each
  // statement finishes at least one record; records go to files in 8192-byte
  // blocks and to the console at once.
  void begin_write(UnitId unit, const ParsedLayout& layout);
  void write_item(std::int32_t value);
  void write_item(float value);
  void write_item(Word word);
  // A run of items at once, as if each were written in turn.
  void write_items(std::span<const Word> words);
  void write_items(std::span<const std::int32_t> values);
  void end_write();

  // Read statements: begin_read, one read_item per item, end_read. With a
  // layout, fixed-field input cuts each record into fields; without one
  // (`layout` nullptr), free-form input finds the values by their
  // separators. A statement always consumes at least one record, and the
  // next statement starts on a new one.
  void begin_read(UnitId unit, const ParsedLayout* layout);
  void read_item(std::int32_t& value);
  void read_item(float& value);
  void read_item(double& value);  // for the front ends: upgma stores floats
  void read_item(Word& word);
  // A run of real items at once, as if each were read in turn.
  void read_items(std::span<float> values);
  void read_items(std::span<double> values);
  void end_read();

  // For front ends that read files of any length. Whether the unit's data
  // are at their end, so that no record is left (asks the system for more
  // when what it holds is used up); a read statement that takes the next
  // record whole, tabs expanded, its characters valid until the next
  // statement; and one that only tells whether the next record holds
  // nothing but blanks, at a cost that does not grow with the tab size.
  bool at_end_of_data(int number);
  std::string_view read_record(int number);
  bool read_record_is_blank(int number);
  // The line of the record that the read statement in progress stands on,
  // counted from 1 on its unit.
  std::size_t current_line() const;

  // Fails as a statement of this kind on this unit would, with a code of
  // the layer: for the checks that a stage makes on what it has read.
  [[noreturn]] void fail(int code, StatementKind kind, UnitId unit);

  // Closes every unit at the end of a run. A failure to write one out is
  // recorded without a statement and thrown as StatementFailed.
  void end_run();

  const std::optional<Failure>& failure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace records
