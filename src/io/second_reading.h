#pragma once
// The second reading of a text that fits two formats, made only as far as
// it can give other cells than the first: a dat matrix read again as a
// table apart by blanks (tsv), a csv or tsv table of plain numbers read
// again as dat. The two read each row from its line; they part where a
// first column names the rows (tsv, csv) or is a column (dat), and where a
// value is a long decimal that upgma's reader and the nearest double round
// apart. Short decimals are not converted again, for both readings give
// them the same value.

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

// The matrix `read` of `text` (all of the input, kept by its reader) in
// the format chosen, its words apart by `separator` (a blank: runs of
// blanks; a comma; a tab), against the reading of the same text in the
// `other` format, tsv or dat: where they part, when the other reads it
// too. None when they agree, or when the other would refuse the text or
// read it by another layout (a header over the rows).
template <class Value>
std::optional<OtherReading> table_parting(std::string_view text, char separator, Format other,
                                          const core::BasicProximityMatrix<Value>& read);

}  // namespace io
