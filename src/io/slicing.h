#pragma once
// How a reader cuts a large text into slices that threads convert at once:
// the bytes of a slice, about (each slice ends at a line end), and the most
// threads. The cells and the first fault are the same for every slicing;
// only the time differs. Tests shrink the slices to a few bytes so that a
// slice ends everywhere: in a value, in a quote, between CR and LF.

#include <cstddef>
#include <functional>

namespace io {

struct Slicing {
  std::size_t slice_bytes = std::size_t{2} << 20;
  unsigned threads = 0;  // 0: as many as pay
  // Told (bytes read, bytes in all) after each batch of slices, on the
  // reading's thread; bytes in all 0 for a pipe, whose length is not known.
  std::function<void(std::size_t, std::size_t)> progress;
};

}  // namespace io
