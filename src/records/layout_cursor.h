#pragma once
// The walk of a parsed layout along one statement's items. The cursor owns
// the repeat counter and the group stack; it carries out control items on a
// record side and hands back each data descriptor. It knows nothing of
// files: output records and input records each implement RecordSide.

#include <cstddef>
#include <string_view>

#include "records/layout.h"

namespace records {

class RecordSide {
 public:
  virtual void move_right(int columns) = 0;
  virtual void put(std::string_view characters) = 0;
  virtual void end_record() = 0;

 protected:
  ~RecordSide() = default;
};

class LayoutCursor {
 public:
  static constexpr int max_open_groups = 20;

  explicit LayoutCursor(const ParsedLayout& layout) : layout_(&layout) {}

  // Carries out every control item up to the next data descriptor, turning
  // back to the reversion point at the layout end, and returns it.
  // Throws RecordError on a group table overflow or a layout without data
  // descriptors.
  const LayoutItem& next_data_descriptor(RecordSide& side);

  // After the last item: carries out the control items that follow, up to
  // the next data descriptor or the layout end, unless repetitions of the
  // last descriptor are left.
  void finish_layout(RecordSide& side);

  // Repetitions of the descriptor handed out last that are still left, and
  // taking several of them at once (for a run of items of one kind).
  int repeats_left() const { return repeats_left_; }
  void use_repeats(int count) { repeats_left_ -= count; }

 private:
  // Carries out one control item; returns false at a data descriptor or
  // the layout end, which are left to the caller.
  bool carry_out_control(RecordSide& side);
  void open_group(const LayoutItem& item);
  void close_group();

  struct OpenGroup {
    int passes_left;
    std::size_t first_item;
  };

  const ParsedLayout* layout_;
  std::size_t next_ = 0;
  const LayoutItem* last_descriptor_ = nullptr;
  int repeats_left_ = 0;
  OpenGroup groups_[max_open_groups];
  int open_groups_ = 0;
};

}  // namespace records
