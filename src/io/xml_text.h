#pragma once
// Text for an XML document in UTF-8, whatever bytes it came as: titles
// typed into upgma (cut at a byte count, perhaps inside a character, and
// free to hold control characters) and labels.

#include <cstddef>
#include <string>
#include <string_view>

namespace io {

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

// Whether XML 1.0 allows the character in a document: tab, line feed,
// carriage return, and U+0020 up, less the surrogates, U+FFFE and U+FFFF.
bool allowed_in_xml(char32_t code);

// The bytes as UTF-8 text that XML 1.0 allows: every broken sequence and
// every character it does not allow becomes U+FFFD. Markup characters are
// left for the caller to escape.
std::string xml_text(std::string_view bytes);

}  // namespace io
