#include "io/text_source.h"

namespace io {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

bool is_blank(char c) { return c == ' ' || c == '\t'; }

TextSource::TextSource(const InputText& input) : path_(input.path), bytes_(input.bytes) {
  if (bytes_.starts_with(byte_order_mark)) next_ = byte_order_mark.size();
}

void TextSource::skip_blanks() {
  while (!at_end() && is_blank(peek())) take();
}

std::string place_text(Place place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

ReadError read_error_at(const std::string& path, Place place, std::string message) {
  return io::read_error_at(path, place.line, place.column, std::move(message));
}

ReadError TextSource::error(Place place, std::string message) const {
  return read_error_at(path_, place, std::move(message));
}

void TextSource::fail(Place place, std::string message) const { throw error(place, std::move(message)); }

}  // namespace io
