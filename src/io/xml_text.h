#pragma once
// Text for an XML document in UTF-8, whatever bytes it came as: titles
// typed into upgma (cut at a byte count, perhaps inside a character, and
// free to hold control characters) and labels.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace io {

using core::first_utf8_character;
using core::Utf8Character;

// Whether XML 1.0 allows the character in a document: tab, line feed,
// carriage return, and U+0020 up, less the surrogates, U+FFFE and U+FFFF.
bool allowed_in_xml(char32_t code);

// The bytes as UTF-8 text that XML 1.0 allows: every broken sequence and
// every character it does not allow becomes U+FFFD. Markup characters are
// left for the caller to escape.
std::string xml_text(std::string_view bytes);

}  // namespace io
