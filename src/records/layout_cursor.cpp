/*
 * Walks the items with one index, next_, which a group close may send back for another pass and
 * the end item sends to its partner. Both public walks run on carry_out_control, which acts on the
 * record side and stops at a data descriptor or the end.
 */
#include "records/layout_cursor.h"

#include "records/failure_codes.h"

namespace records {

using Kind = LayoutItem::Kind;

const LayoutItem& LayoutCursor::next_data_descriptor(RecordSide& side) {
  if (repeats_left_ > 0) {
    --repeats_left_;
    return *last_descriptor_;
  }
  for (;;) {
    if (carry_out_control(side)) continue;
    const LayoutItem& item = layout_->items[next_];
    if (item.kind == Kind::end) {
      if (!layout_->reversion_has_data_descriptor) throw RecordError{error_in_format_string};
      // The record ends before the walk turns back, so items from the reversion point on belong to
      // a new record.
      side.end_record();
      next_ = item.partner;
      continue;
    }
    ++next_;
    last_descriptor_ = &item;
    // For 3I5 this leaves 2, so the next two calls return the same item without moving.
    repeats_left_ = item.repeat - 1;
    return item;
  }
}

void LayoutCursor::finish_layout(RecordSide& side) {
  if (repeats_left_ > 0) return;
  while (carry_out_control(side)) {
  }
}

bool LayoutCursor::carry_out_control(RecordSide& side) {
  const LayoutItem& item = layout_->items[next_];
  switch (item.kind) {
    case Kind::group_open:
      open_group(item);
      return true;
    case Kind::group_close:
      close_group();
      return true;
    case Kind::position:
      side.move_right(item.width);
      break;
    case Kind::record_end:
      side.end_record();
      break;
    case Kind::literal:
      side.put(item.literal);
      break;
    default:
      return false;
  }
  ++next_;
  return true;
}

void LayoutCursor::open_group(const LayoutItem& item) {
  if (open_groups_ == max_open_groups) throw RecordError{format_group_overflow};
  groups_[open_groups_++] = OpenGroup{item.repeat, next_ + 1};
  ++next_;
}

void LayoutCursor::close_group() {
  OpenGroup& group = groups_[open_groups_ - 1];
  // With a repeat of 2, the first close leaves 1 and jumps back; the second leaves 0 and moves on.
  if (--group.passes_left > 0) {
    next_ = group.first_item;
  } else {
    --open_groups_;
    ++next_;
  }
}

}  // namespace records
