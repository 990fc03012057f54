#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/sliced_text.h is internal to the readers: include io/proximity_input.h"
#endif
// A text read in slices of whole lines that threads convert at once, and
// taken back in the order of the file, so that the cells and the first
// fault are those of one reading from the start to the end.
//
// Each slice is read by a SliceCursor, which counts lines and columns from
// the slice's start as TextSource does from the file's: a carriage return
// before a line feed is dropped, a byte order mark at the file's start is
// skipped. A fault found in a slice is kept with its place in the slice;
// the reading takes the slices in order and moves the place of the first
// fault it meets to the file's lines.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fan_out.h"
#include "io/byte_order_mark.h"
#include "io/input_text.h"
#include "io/line_ends.h"
#include "io/slicing.h"
#include "io/text_source.h"

namespace io {

// What stopped the reading of a slice, where in the slice (line from 1).
struct SliceFault {
  Place place;
  std::string message;
};

class SliceCursor {
 public:
  explicit SliceCursor(std::string_view text)
      : next_(text.data()), end_(text.data() + text.size()), line_start_(next_) {}

  bool at_end() const { return next_ == end_; }
  // The next byte; a line feed for a carriage return before one, and at
  // the end.
  char peek() const {
    if (next_ == end_) return '\n';
    if (*next_ == '\r' && next_ + 1 != end_ && next_[1] == '\n') return '\n';
    return *next_;
  }
  void take() {
    if (next_ == end_) return;
    if (peek() == '\n') {
      next_ += *next_ == '\r' ? 2 : 1;
      ++line_;
      line_start_ = next_;
    } else {
      ++next_;
    }
  }
  // Takes blanks and tabs, not line ends.
  void skip_blanks() {
    while (next_ != end_ && (*next_ == ' ' || *next_ == '\t')) ++next_;
  }
  // Takes blanks, tabs and line ends; whether a byte is left after them.
  bool skip_to_content() {
    for (;;) {
      skip_blanks();
      if (at_end()) return false;
      if (peek() != '\n') return true;
      take();
    }
  }
  // The bytes from here to the next blank or line end, taken.
  std::string_view take_word() {
    const char* const start = next_;
    while (next_ != end_ && !ends_word(next_)) ++next_;
    return {start, static_cast<std::size_t>(next_ - start)};
  }
  // The bytes from here to the next line end or byte that `stops`, taken.
  template <class Stops>
  std::string_view take_until(const Stops& stops) {
    const char* const start = next_;
    while (next_ != end_ && !stops(*next_) && !ends_line(next_)) ++next_;
    return {start, static_cast<std::size_t>(next_ - start)};
  }
  Place place() const { return {line_, static_cast<std::size_t>(next_ - line_start_) + 1}; }

 private:
  bool ends_line(const char* at) const {
    return *at == '\n' || (*at == '\r' && at + 1 != end_ && at[1] == '\n');
  }
  bool ends_word(const char* at) const { return *at == ' ' || *at == '\t' || ends_line(at); }

  const char* next_;
  const char* end_;
  const char* line_start_;
  std::size_t line_ = 1;
};

// The line of the file of a place in a slice whose first line is `first_line`.
inline Place file_place(Place in_slice, std::size_t first_line) {
  return {first_line + in_slice.line - 1, in_slice.column};
}

// Where a slice stands in the input: whether it begins it, whether it
// ends it.
struct SliceSpot {
  bool first = false;
  bool last = false;
};

namespace slicing_detail {

struct Cut {
  std::size_t begin;  // offsets in the batch
  std::size_t end;
};

// The batch's bytes up to `usable`, cut into slices of about `bytes` (the
// first of at least `first_bytes`), each ending after a line feed or at
// `usable`.
std::vector<Cut> cut_slices(std::string_view batch, std::size_t usable, std::size_t bytes, std::size_t first_bytes);

unsigned threads_of(const Slicing& slicing);

}  // namespace slicing_detail

// Reads `input` from its start (past a byte order mark) to its end in
// slices: parse(text, spot, result) for each slice, on the threads,
// then take(result, first_line, text) for each in the file's order on the
// calling thread, which may throw to stop the reading. A result whose
// continues() is true (its last line end stands in a quote that the slices
// after it close) is parsed again together with what follows it. `last`:
// the reading forgets the bytes behind it. A parse must not throw but for
// want of memory, which then stops the reading in its slice's turn.
template <class Result, class Parse, class Take>
void read_in_slices(InputText& input, const Slicing& slicing, bool last, const Parse& parse, const Take& take) {
  using slicing_detail::Cut;
  const std::size_t slice_bytes = std::max<std::size_t>(1, slicing.slice_bytes);
  const unsigned threads = slicing_detail::threads_of(slicing);
  const std::size_t batch_bytes =
      slice_bytes > static_cast<std::size_t>(-1) / threads ? static_cast<std::size_t>(-1) : slice_bytes * threads;
  std::size_t offset = 0;
  if (input.bytes_from(0, byte_order_mark.size()).starts_with(byte_order_mark)) offset = byte_order_mark.size();
  const std::size_t start = offset;
  std::size_t line = 1;
  std::size_t first_bytes = 0;  // the first slice of the next batch, at least
  std::vector<Result> results;
  std::vector<std::size_t> lines;
  std::vector<std::exception_ptr> failures;
  for (;;) {
    if (last) input.forget_before(offset);
    std::size_t wanted = std::max(batch_bytes, first_bytes + 1);
    std::string_view batch;
    bool ends = false;
    std::size_t usable = 0;
    for (;;) {
      batch = input.bytes_from(offset, wanted);
      ends = batch.size() < wanted;
      if (ends) {
        usable = batch.size();
        break;
      }
      const std::size_t line_end = batch.rfind('\n');
      if (line_end != std::string_view::npos && line_end >= first_bytes) {
        usable = line_end + 1;
        break;
      }
      wanted = wanted > static_cast<std::size_t>(-1) / 2 ? static_cast<std::size_t>(-1) : 2 * wanted;
    }
    if (usable == 0) return;
    const std::vector<Cut> cuts = slicing_detail::cut_slices(batch, usable, slice_bytes, first_bytes);
    results.assign(cuts.size(), Result{});
    lines.assign(cuts.size(), 0);
    failures.assign(cuts.size(), nullptr);
    const auto work = [&](std::size_t s) {
      const std::string_view text = batch.substr(cuts[s].begin, cuts[s].end - cuts[s].begin);
      try {
        parse(text, SliceSpot{offset == start && s == 0, ends && s + 1 == cuts.size()}, results[s]);
        lines[s] = count_line_ends(text);
      } catch (...) {
        failures[s] = std::current_exception();
      }
    };
    if (cuts.size() > 1) {
      core::for_each_slice(cuts.size(), 1, threads, [&work](std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s) work(s);
      });
    } else {
      work(0);
    }
    first_bytes = 0;
    std::size_t taken = 0;
    for (std::size_t s = 0; s < cuts.size(); ++s) {
      if (failures[s]) std::rethrow_exception(failures[s]);
      if (results[s].continues()) {
        first_bytes = 2 * (cuts[s].end - cuts[s].begin);
        break;
      }
      take(results[s], line, batch.substr(cuts[s].begin, cuts[s].end - cuts[s].begin));
      line += lines[s];
      taken = cuts[s].end;
    }
    offset += taken;
    if (slicing.progress) slicing.progress(offset, input.can_reread() ? input.capacity() : 0);
    if (ends && first_bytes == 0) return;
  }
}

}  // namespace io
