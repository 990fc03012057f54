#pragma once
// Output editors: each writes exactly `width` characters of one field and
// touches nothing else.
//   edit_integer  Iw    decimal digits, '-' when negative, right-justified
//   edit_fixed    Fw.d  8 significant digits of the exact value, cut, then
//                       rounded at the last shown decimal; INF / NaN
//   edit_text     Aw    characters of a four-character word
// A value too wide for its field gives `width` asterisks.

#include <cstdint>
#include <string>

#include "records/word.h"

namespace records {

void edit_integer(std::int32_t value, int width, char* out);
void edit_fixed(float value, int width, int decimals, char* out);
void edit_text(Word word, int width, char* out);

// Convenience forms returning the field, for callers that do not hold a
// record buffer (tests, diagnostics).
std::string edit_integer(std::int32_t value, int width);
std::string edit_fixed(float value, int width, int decimals);
std::string edit_text(Word word, int width);

}  // namespace records
