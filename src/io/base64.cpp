/*
 * Turns each three bytes into four six-bit digits and pads a tail of one or two bytes with = to a
 * full group of four.
 */
#include "io/base64.h"

#include <cstdint>

namespace io {

std::string base64_text(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Groups are rounded up: 4 bytes give 6 / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t word = std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    text += digits[word >> 18];
    text += digits[word >> 12 & 63];
    text += digits[word >> 6 & 63];
    text += digits[word & 63];
  }
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    // A lone byte 0x4D gives the word 0x4D0000 and the text TQ==; bytes[at + 1] is read only when
    // two are left.
    const std::uint32_t word = std::uint32_t{bytes[at]} << 16 | (left == 2 ? std::uint32_t{bytes[at + 1]} << 8 : 0);
    text += digits[word >> 18];
    text += digits[word >> 12 & 63];
    text += left == 2 ? digits[word >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace io
