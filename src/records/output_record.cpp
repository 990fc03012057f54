/*
 * Builds a record in a growing buffer, where blanks stay owed until later characters need them and
 * are dropped when the record ends first.
 */
#include "records/output_record.h"

#include <algorithm>

namespace records {

void OutputRecord::put(std::string_view characters) {
  std::copy(characters.begin(), characters.end(), field(characters.size()));
}

void OutputRecord::end_record() {
  put_record(*connection_, buffer_.get(), length_);
  length_ = 0;
  owed_blanks_ = 0;
}

void OutputRecord::fill_owed_blanks() {
  std::fill_n(buffer_.get() + length_, owed_blanks_, ' ');
  owed_blanks_ = 0;
}

void OutputRecord::reserve(std::size_t needed) {
  constexpr std::size_t growth = 8192;
  std::size_t capacity = capacity_ == 0 ? 1024 : capacity_;
  while (capacity < needed) capacity += growth;
  auto larger = std::make_unique<char[]>(capacity);
  // Only length_ characters hold data yet; field fills the owed blanks after this.
  std::copy_n(buffer_.get(), length_, larger.get());
  buffer_ = std::move(larger);
  capacity_ = capacity;
}

}  // namespace records
