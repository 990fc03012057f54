#include "records/numeric_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "records/failure_codes.h"
#include "records/real_scanner.h"

namespace records {

namespace {

int digit_of(char c) { return static_cast<int>(digit_value(c)); }

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Repeat counts stop growing here, just past the 32-bit range.
constexpr std::int64_t repeat_ceiling = std::int64_t{1} << 31;

}  // namespace

std::int32_t convert_integer(std::string_view field) {
  // Blanks and tabs anywhere in the field are passed over.
  const char* p = field.data();
  const char* const end = p + field.size();
  auto skip_blanks = [&] {
    while (p < end && is_blank_or_tab(*p)) ++p;
  };
  skip_blanks();
  const bool negative = take_sign(p, end);
  // The magnitude may reach 2^31 for a negative value; anything beyond is
  // refused, however many digits follow, once the whole field is known to
  // hold digits only.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  bool out_of_range = false;
  for (skip_blanks(); p < end; ++p, skip_blanks()) {
    if (!is_digit(*p)) throw RecordError{illegal_character};
    if (!out_of_range) magnitude = magnitude * 10 + digit_of(*p);
    if (magnitude > limit) out_of_range = true;
  }
  if (out_of_range) throw RecordError{integer_out_of_range};
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

float convert_real(std::string_view text) {
  // The scanner reads on to a character that cannot continue a number: a
  // copy of the text ends with a line feed.
  std::string copy(text);
  copy.push_back('\n');
  const char* const end = copy.data() + text.size();
  const ParsedReal real = scan_real(copy.data(), end);
  if (real.kind == ParsedReal::Kind::number && !only_number_characters(real.end, end)) {
    throw RecordError{illegal_character};
  }
  return real_value(real);
}

std::int64_t convert_repeat_count(std::string_view text) {
  std::int64_t count = 0;
  for (char c : text) {
    if (!is_digit(c)) throw RecordError{illegal_character};
    if (count < repeat_ceiling) count = count * 10 + digit_of(c);
  }
  return count < repeat_ceiling ? count : repeat_ceiling;
}

int tab_size_from(const char* value) {
  constexpr int default_tab_size = 8;
  if (value == nullptr) return default_tab_size;
  const std::size_t length = std::strlen(value);
  if (length < 1 || length > 19) return default_tab_size;

  const char* p = value;
  const char* const end = value + length;
  const bool negative = take_sign(p, end);
  std::int64_t magnitude = 0;
  for (; p < end && is_digit(*p); ++p) {
    magnitude = magnitude * 10 + digit_of(*p);
    if (magnitude > std::numeric_limits<std::int32_t>::max()) return default_tab_size;
  }
  if (negative && magnitude != 0) return default_tab_size;
  return static_cast<int>(magnitude);
}

}  // namespace records
