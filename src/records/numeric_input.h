#pragma once
// Conversions of input text into items, shared by fixed-field (I fields)
// and free-form input. Failures are thrown as RecordError with
// illegal_character or integer_out_of_range.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace records {

// An I field or a free-form integer value: blanks and tabs anywhere are
// removed; then an optional sign and decimal digits; no digits gives 0.
std::int32_t convert_integer(std::string_view field);

// A whole free-form real value text, read by the grammar and the decimal
// conversion of real_scanner.h (not strtod) and rounded to single
// precision; characters after the number other than a number's refuse it.
float convert_real(std::string_view text);

// The same text by the same grammar, its number correctly rounded to
// double (the nearest double to the decimal written), for the front ends
// that store doubles: upgma itself never reads one.
double convert_real_to_double(std::string_view text);

// The count r of a free-form repeat "r*": decimal digits only; an empty
// count is 0. Counts past the 32-bit range saturate (the surplus is
// dropped at the end of the statement anyway).
std::int64_t convert_repeat_count(std::string_view text);

// Tab size from the value of TABSIZE (nullptr when the variable is unset).
int tab_size_from(const char* value);

}  // namespace records
