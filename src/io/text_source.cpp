/*
 * Reads an input through a window that fill moves up to the current offset, and turns places in
 * the text into errors that carry the input's path.
 */
#include "io/text_source.h"

#include <algorithm>

#include "io/byte_order_mark.h"

namespace io {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

TextSource::TextSource(InputText& input, bool last) : input_(input), last_(last) {
  // The window has to hold the first bytes before it can be tested for the mark.
  fill(byte_order_mark.size());
  if (window_.starts_with(byte_order_mark)) next_ = byte_order_mark.size();
}

// Asks for at least 65536 bytes, so that small requests do not each cost a refill; end_ follows
// from the bytes that came back.
void TextSource::fill(std::size_t wanted) {
  if (last_) input_.forget_before(next_);
  window_ = input_.bytes_from(next_, std::max<std::size_t>(wanted, 65536));
  start_ = next_;
  end_ = start_ + window_.size();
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
  return read_error_at(input_.path(), place, std::move(message));
}

void TextSource::fail(Place place, std::string message) const { throw error(place, std::move(message)); }

}  // namespace io
