#include "io/xml_text.h"

namespace io {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

struct SequenceShape {
  std::size_t length;  // 0: the byte begins no sequence
  unsigned char second_low, second_high;
  char32_t lead_bits;
};

// What a lead byte promises: the length of its sequence, the range of the
// second byte that keeps it short, out of the surrogates and within
// U+10FFFF, and the bits the lead byte gives.
SequenceShape shape_of(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0, lead};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, static_cast<char32_t>(lead & 0x1F)};
  if (lead == 0xE0) return {3, 0xA0, 0xBF, 0};
  if (lead == 0xED) return {3, 0x80, 0x9F, 0xD};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, static_cast<char32_t>(lead & 0x0F)};
  if (lead == 0xF0) return {4, 0x90, 0xBF, 0};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, static_cast<char32_t>(lead & 0x07)};
  if (lead == 0xF4) return {4, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
}

}  // namespace

Utf8Character first_utf8_character(std::string_view bytes) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const SequenceShape shape = shape_of(byte(0));
  if (shape.length == 0) return {U'\uFFFD', 1, false};
  char32_t code = shape.lead_bits;
  for (std::size_t k = 1; k < shape.length; ++k) {
    const unsigned char low = k == 1 ? shape.second_low : 0x80, high = k == 1 ? shape.second_high : 0xBF;
    if (k >= bytes.size() || byte(k) < low || byte(k) > high) return {U'\uFFFD', k, false};
    code = code << 6 | (byte(k) & 0x3F);
  }
  return {code, shape.length, true};
}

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
