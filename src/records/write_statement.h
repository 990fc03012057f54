#pragma once
// Write statements: begin_write, one write_item per item, end_write. Each
// statement finishes at least one record; records go to files in 8192-byte
// blocks and to the console at once.

#include <cstdint>
#include <span>

#include "records/layout.h"
#include "records/units.h"
#include "records/word.h"

namespace records {

void begin_write(UnitId unit, const ParsedLayout& layout);
void write_item(std::int32_t value);
void write_item(float value);
void write_item(Word word);
void end_write();

// A run of items at once, as if each were written in turn.
void write_items(std::span<const Word> words);
void write_items(std::span<const std::int32_t> values);

}  // namespace records
