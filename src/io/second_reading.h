#pragma once
// The second reading of a text that fits two formats, made only as far as
// it can give other cells than the first: a dat matrix read again as a
// table apart by blanks (tsv). The two read each row from its line; they
// part where a first column names the rows (tsv) or is a column (dat), and
// where a value is a long decimal that upgma's reader and the nearest
// double round apart. Short decimals are not converted again, for both
// readings give them the same value.

#include <optional>
#include <string_view>

#include "core/proximity_matrix.h"
#include "io/proximity_input.h"

namespace io {

// Whether upgma's reader of a value text and the nearest double give it
// the same value, and the same float, without reading it: a decimal with
// at most 15 significant digits, scaled by at most 22 powers of ten, is
// exact in double with its power of ten, so that each reading makes it by
// one correctly rounded multiplication or division. False for other texts,
// which may still read alike.
bool reads_alike(std::string_view text);

// The dat matrix `read` of `text` (all of the input, as the dat reader
// keeps it) against the reading of the same text as tsv: where they part,
// when tsv reads it too. None when they agree, or when tsv would refuse the
// text or read it by another layout (a header over the rows).
template <class Value>
std::optional<OtherReading> blank_table_parting(std::string_view text, const core::BasicProximityMatrix<Value>& read);

}  // namespace io
