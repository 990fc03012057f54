#pragma once
// Read statements: begin_read, one read_item per item, end_read. With a
// layout, fixed-field input cuts each record into fields; without one,
// free-form input finds the values by their separators. A statement always
// consumes at least one record, and the next statement starts on a new one.

#include <cstdint>
#include <span>

#include "records/layout.h"
#include "records/units.h"
#include "records/word.h"

namespace records {

// `layout` is nullptr for free-form input.
void begin_read(UnitId unit, const ParsedLayout* layout);
void read_item(std::int32_t& value);
void read_item(float& value);
void read_item(Word& word);
void end_read();

// A run of real items at once, as if each were read in turn.
void read_items(std::span<float> values);

}  // namespace records
