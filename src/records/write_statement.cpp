/*
 * Carries out write statements by pairing each item with the next data descriptor of the layout
 * and editing it into the current record. begin_write sets up the record and the layout cursor in
 * the shared state, the item calls advance both, and end_write finishes them, so the calls must
 * come in that order. The work of each call runs inside run_step, and errors found here are thrown
 * as RecordError.
 */
#include <algorithm>

#include "records/editors.h"
#include "records/layer_state.h"

namespace records {
namespace {

void check_layout(const ParsedLayout& layout) {
  if (layout.error != 0) throw RecordError{layout.error};
}

// Moves the cursor on, so it must be called once per item or run. An item whose type differs from
// the descriptor's, such as a float meeting an integer descriptor, is a format error.
const LayoutItem& next_descriptor(WriteStatement& write, LayoutItem::Kind expected) {
  const LayoutItem& item = write.cursor.next_data_descriptor(write.record);
  if (item.kind != expected) throw RecordError{error_in_format_string};
  return item;
}

// A descriptor and its remaining repetitions take a whole run of items,
// edited side by side into the record: `edit` gets the run, the descriptor
// and the run's fields.
template <typename Item, typename Editor>
void write_run(WriteStatement& write, std::span<const Item> items, LayoutItem::Kind kind, Editor edit) {
  std::size_t done = 0;
  while (done < items.size()) {
    const LayoutItem& item = next_descriptor(write, kind);
    // The descriptor just taken counts as one use, hence the + 1 here and the - 1 below. With 10
    // items and 3 repeats left, the run is 4 and uses up the 3; with 2 items it is 2 and uses one,
    // leaving 2 repeats for later items. An empty span takes no descriptor at all.
    std::size_t run = std::min(items.size() - done, static_cast<std::size_t>(write.cursor.repeats_left()) + 1);
    write.cursor.use_repeats(static_cast<int>(run - 1));
    edit(items.subspan(done, run), item, write.record.field(run * static_cast<std::size_t>(item.width)));
    done += run;
  }
}

// A1, the chart's cells: each word's first character; wider fields as
// edit_text makes them.
void edit_words(std::span<const Word> run, const LayoutItem& item, char* fields) {
  // One character per word needs no call to edit_text, which keeps rows of single-character cells
  // cheap.
  if (item.width == 1) {
    for (const Word& word : run) *fields++ = word.chars[0];
    return;
  }
  for (const Word& word : run) {
    edit_text(word, item.width, fields);
    fields += item.width;
  }
}

void edit_integers(std::span<const std::int32_t> run, const LayoutItem& item, char* fields) {
  for (std::int32_t value : run) {
    edit_integer(value, item.width, fields);
    fields += item.width;
  }
}

}  // namespace

// Parsed on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const ParsedLayout& WriteStatement::empty_layout() {
  static const ParsedLayout layout = parse_layout("()");
  return layout;
}

void RecordLayer::begin_write(UnitId unit, const ParsedLayout& layout) {
  State& state = *state_;
  state.start(StatementKind::write, unit);
  state.run_step([&] {
    // A layout that failed to parse is rejected before the unit is looked up, so its error is the
    // one raised even if the unit is not connected either.
    check_layout(layout);
    state.write.record.start(state.units.for_output(unit));
    state.write.cursor = LayoutCursor(layout);
  });
}

void RecordLayer::write_item(std::int32_t value) {
  WriteStatement& write = state_->write;
  state_->run_step([&] {
    const LayoutItem& item = next_descriptor(write, LayoutItem::Kind::integer);
    edit_integer(value, item.width, write.record.field(static_cast<std::size_t>(item.width)));
  });
}

void RecordLayer::write_item(float value) {
  WriteStatement& write = state_->write;
  // The descriptor supplies both width and decimals: width 8 with 3 decimals asks the record for 8
  // characters and passes 3 on to edit_fixed.
  state_->run_step([&] {
    const LayoutItem& item = next_descriptor(write, LayoutItem::Kind::fixed);
    edit_fixed(value, item.width, item.decimals, write.record.field(static_cast<std::size_t>(item.width)));
  });
}

void RecordLayer::write_item(Word word) {
  WriteStatement& write = state_->write;
  state_->run_step([&] {
    const LayoutItem& item = next_descriptor(write, LayoutItem::Kind::text);
    edit_text(word, item.width, write.record.field(static_cast<std::size_t>(item.width)));
  });
}

// The whole span is one step. If a later descriptor does not fit, the runs before it have already
// been edited into the record.
void RecordLayer::write_items(std::span<const Word> words) {
  WriteStatement& write = state_->write;
  state_->run_step([&] { write_run(write, words, LayoutItem::Kind::text, edit_words); });
}

void RecordLayer::write_items(std::span<const std::int32_t> values) {
  WriteStatement& write = state_->write;
  state_->run_step([&] { write_run(write, values, LayoutItem::Kind::integer, edit_integers); });
}

void RecordLayer::end_write() {
  WriteStatement& write = state_->write;
  state_->run_step([&] {
    // The cursor works on the record here too, so the layout has to be finished before the record
    // is ended.
    write.cursor.finish_layout(write.record);
    write.record.end_record();
  });
}

}  // namespace records
