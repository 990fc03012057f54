#include "io/xml_text.h"

namespace io {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool allowed_in_xml(char32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  return code != 0xFFFE && code != 0xFFFF && code <= 0x10FFFF;
}

std::string xml_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Character character = first_utf8_character(bytes);
    if (character.valid && allowed_in_xml(character.code)) {
      text += bytes.substr(0, character.length);
    } else {
      text += replacement_character;
    }
    bytes.remove_prefix(character.length);
  }
  return text;
}

}  // namespace io
