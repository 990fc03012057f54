#pragma once
// The line feeds in a text, counted sixteen bytes at a time, so that the
// count of a reading's lines costs a small part of converting them.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace io {

inline std::size_t count_line_ends(std::string_view text) {
  constexpr std::size_t lanes = 16;
  constexpr std::size_t rounds = 255;  // a byte counter holds 255 at most
  std::size_t count = 0;
  std::size_t at = 0;
  const char* const bytes = text.data();
  while (text.size() - at >= lanes) {
    const std::size_t blocks = std::min(rounds, (text.size() - at) / lanes);
    unsigned char counters[lanes] = {};
    for (std::size_t block = 0; block < blocks; ++block, at += lanes) {
      for (std::size_t lane = 0; lane < lanes; ++lane) counters[lane] += bytes[at + lane] == '\n';
    }
    for (const unsigned char counter : counters) count += counter;
  }
  for (; at < text.size(); ++at) count += bytes[at] == '\n';
  return count;
}

}  // namespace io
