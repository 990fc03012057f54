#include "io/condensed.h"

#include <algorithm>

#include "core/pair_count.h"
#include "io/numbers.h"
#include "io/sliced_text.h"

namespace io {
namespace {

// Names the valid sizes on either side of a wrong one: for 4 values n stops at 3, giving 3 for 3
// things or 6 for 4.
std::string nearest_counts(std::size_t values) {
  std::size_t n = 2;
  while ((n + 1) * n / 2 <= values) ++n;
  return std::to_string(n * (n - 1) / 2) + " for " + std::to_string(n) + " things or " +
         std::to_string((n + 1) * n / 2) + " for " + std::to_string(n + 1);
}

// The most values whose matrix can be held: its N x N cells, about twice
// the values, in memory_to_hold(). A stream that never ends (a pipe from
// `yes`) is refused there, not when the memory runs out.
template <class Value>
std::size_t most_values() {
  return memory_to_hold() / sizeof(Value) / 2;
}

std::string long_word_text() { return "a field longer than " + std::to_string(longest_field) + " bytes"; }

// The values of one slice, up to its first fault.
template <class Value>
struct CondensedSlice {
  std::vector<Value> values;
  Place last;                       // of the last value
  std::optional<SliceFault> fault;  // at the word after the values
  bool fault_is_long_word = false;  // found before the word is counted
  bool continues() const { return false; }
};

template <class Value>
void parse_condensed(std::string_view text, CondensedSlice<Value>& slice) {
  SliceCursor cursor(text);
  while (cursor.skip_to_content()) {
    const Place place = cursor.place();
    const std::string_view word = cursor.take_word();
    if (word.size() > longest_field) {
      slice.fault = SliceFault{place, long_word_text()};
      slice.fault_is_long_word = true;
      return;
    }
    // The commonest value first, without the general reading.
    if (const std::optional<double> plain = plain_decimal(word)) {
      slice.values.push_back(static_cast<Value>(*plain));
      slice.last = place;
      continue;
    }
    Conversion<Value> conversion = convert_value<Value>(word);
    if (!conversion.value) {
      slice.fault = SliceFault{place, std::move(conversion.problem)};
      return;
    }
    slice.values.push_back(*conversion.value);
    slice.last = place;
  }
}

// The place of the slice's word `index` (from 0).
Place place_of_word(std::string_view text, std::size_t index) {
  SliceCursor cursor(text);
  for (std::size_t k = 0;; ) {
    cursor.skip_blanks();
    if (cursor.peek() == '\n') {
      cursor.take();
      continue;
    }
    if (k++ == index) return cursor.place();
    cursor.take_word();
  }
}

// The slices' values one after another, checked as one reading checks them.
template <class Value>
class CondensedAssembly {
 public:
  CondensedAssembly(const std::string& path, std::size_t bytes) : path_(path), bytes_(bytes) {}

  void take(CondensedSlice<Value>& slice, std::size_t first_line, std::string_view text) {
    const std::size_t room = most_ - values_.size();
    const bool counted_fault = slice.fault && !slice.fault_is_long_word;
    if (slice.values.size() > room || (slice.values.size() == room && counted_fault)) {
      const Place place = room < slice.values.size() ? place_of_word(text, room) : slice.fault->place;
      throw read_error_at(path_, file_place(place, first_line),
                          matrix_beyond_memory("more than " + count_text(most_, "value")));
    }
    if (slice.fault) throw read_error_at(path_, file_place(slice.fault->place, first_line), slice.fault->message);
    if (slice.values.empty()) return;
    if (values_.empty() && bytes_ != 0) reserve_for(text.size(), slice.values.size());
    values_.insert(values_.end(), slice.values.begin(), slice.values.end());
    last_ = file_place(slice.last, first_line);
  }

  CondensedCells<Value> cells() {
    if (values_.empty()) throw read_error_at(path_, Place{}, "the file holds no values");
    const std::size_t count = core::count_of_pairs(values_.size());
    if (count == 0) {
      throw read_error_at(path_, last_,
                          "the file holds " + count_text(values_.size(), "value") +
                              ": a condensed matrix of n things holds n(n - 1)/2, as " + nearest_counts(values_.size()));
    }
    if (count < 2) {
      throw read_error_at(path_, last_, "a matrix of " + count_text(count, "thing") + ": clustering needs at least 2");
    }
    return {count, std::move(values_)};
  }

 private:
  // Room for the values of the whole input, reckoned from the bytes a
  // value takes in its first slice, so that the cells are seldom moved;
  // only for a file, whose size is known.
  void reserve_for(std::size_t slice_bytes, std::size_t slice_values) {
    const double per_value = static_cast<double>(slice_bytes) / static_cast<double>(slice_values);
    const double expected = 1.05 * static_cast<double>(bytes_) / per_value + 16.0;
    values_.reserve(static_cast<std::size_t>(std::min(expected, static_cast<double>(most_))));
  }

  const std::string& path_;
  std::size_t bytes_;
  std::size_t most_ = most_values<Value>();
  std::vector<Value> values_;
  Place last_;
};

}  // namespace

template <class Value>
CondensedCells<Value> read_condensed_cells(InputText& input, const Slicing& slicing, bool last) {
  CondensedAssembly<Value> assembly(input.path(), input.can_reread() ? input.capacity() : 0);
  read_in_slices<CondensedSlice<Value>>(
      input, slicing, last,
      [](std::string_view text, SliceSpot, CondensedSlice<Value>& slice) { parse_condensed(text, slice); },
      [&assembly](CondensedSlice<Value>& slice, std::size_t first_line, std::string_view text) {
        assembly.take(slice, first_line, text);
      });
  return assembly.cells();
}

template <class Value>
core::BasicProximityMatrix<Value> square_of(const CondensedCells<Value>& condensed) {
  const std::size_t n = condensed.count;
  core::BasicProximityMatrix<Value> matrix(n);
  std::size_t k = 0;
  for (std::size_t r = 1; r < n; ++r) {
    for (std::size_t c = r + 1; c <= n; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = condensed.cells[k];
  }
  return matrix;
}

template <class Value>
MatrixInput<Value> read_condensed(InputText& input, const Slicing& slicing, bool last) {
  return {square_of(read_condensed_cells<Value>(input, slicing, last)), {}};
}

template CondensedCells<float> read_condensed_cells(InputText&, const Slicing&, bool);
template CondensedCells<double> read_condensed_cells(InputText&, const Slicing&, bool);
template core::ProximityMatrix square_of(const CondensedCells<float>&);
template core::DoubleProximityMatrix square_of(const CondensedCells<double>&);
template MatrixInput<float> read_condensed(InputText&, const Slicing&, bool);
template MatrixInput<double> read_condensed(InputText&, const Slicing&, bool);

}  // namespace io
