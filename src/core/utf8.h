#pragma once
// UTF-8 as labels and titles are checked and shown by every front end.

#include <cstddef>
#include <string_view>

namespace core {

// The character at the front of some bytes as UTF-8 reads it.
struct Utf8Character {
  char32_t code;       // U+FFFD when the bytes are no character
  std::size_t length;  // the bytes it takes, at least 1
  bool valid;
};

// A valid character takes its whole sequence. Bytes that are no character
// (a stray or cut sequence, an overlong form, a surrogate, a value beyond
// U+10FFFF) take the longest start of a sequence they begin, or one byte,
// so that each broken sequence counts once, as Unicode recommends.
// `bytes` must not be empty.
Utf8Character first_utf8_character(std::string_view bytes);

}  // namespace core
