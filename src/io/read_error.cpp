/*
 * Builds read errors and words them, with bytes from the file made printable by shown.
 */
#include "io/read_error.h"

#include "io/xml_text.h"

namespace io {

// The text is put together anew at each call, so fields set after the error was made still show.
// The pointer returned holds until the next call on the same object.
const char* ReadError::what() const noexcept {
  try {
    text_ = path;
    if (line != 0) text_.append(":").append(std::to_string(line));
    if (line != 0 && column != 0) text_.append(":").append(std::to_string(column));
    text_.append(": ").append(message);
    return text_.c_str();
  } catch (...) {
    // An exception may not leave a noexcept function, so when the text cannot be built the bare
    // message stands in.
    return message.c_str();
  }
}

std::string shown(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(1, '\'');
  for (std::size_t at = 0; at < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    const Utf8Character character = first_utf8_character(bytes.substr(at));
    if (c < 0x20 || c == 0x7F || !character.valid) {
      // Only one byte is escaped before decoding resumes at the next: 0x1F gives the digits 1 and
      // F.
      text.append("\\x").append(1, digits[c >> 4]).append(1, digits[c & 0xF]);
      ++at;
      continue;
    }
    text.append(bytes.substr(at, character.length));
    at += character.length;
  }
  text += '\'';
  return text;
}

ReadError read_error_at(const std::string& path, std::size_t line, std::size_t column, std::string message) {
  ReadError error;
  error.path = path;
  error.line = line;
  error.column = column;
  error.message = std::move(message);
  return error;
}

}  // namespace io
