#include "io/json_text.h"

#include "core/utf8.h"

namespace io {
namespace {

// Writes four hex digits, highest first, so the code must not exceed 0xFFFF; those that escaped()
// accepts end at 0x2029. For "<", 0x3c, the digits are 0, 0, 3, c.
void append_escape(std::string& text, char32_t code) {
  static constexpr char hex[] = "0123456789abcdef";
  text += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += hex[(code >> shift) & 15];
}

bool escaped(char32_t code) {
  return code < 0x20 || code == '<' || code == '>' || code == '&' || code == 0x2028 || code == 0x2029;
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string text = "\"";
  text.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    const core::Utf8Character character = core::first_utf8_character(bytes);
    if (!character.valid) {
      // The UTF-8 bytes of U+FFFD.
      text += "\xEF\xBF\xBD";
    } else if (character.code == '"' || character.code == '\\') {
      text += '\\';
      text += static_cast<char>(character.code);
    } else if (escaped(character.code)) {
      append_escape(text, character.code);
    } else {
      text.append(bytes.substr(0, character.length));
    }
    bytes.remove_prefix(character.length);
  }
  return text + '"';
}

}  // namespace io
