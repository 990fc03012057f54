#pragma once
// A table of observations, as pandas' to_csv, R's write.csv, write.csv2
// and write.table write a data frame: the things are its rows, the
// features its columns.
//
//   table   := [header] row { row }        (empty lines anywhere are skipped)
//   header  := [corner sep] name { sep name }
//   row     := [name sep] value { sep value }
//   field   := '"' { char | '""' } '"' | bare text
//
// The separator is a comma (csv), a tab or runs of blanks (tsv), or a
// semicolon with a decimal comma in the numbers (csv2). The first line is
// a header when a field of it is not a number or its first field is empty
// (the corner above the row names). The rows have names when the header
// has an empty corner or one field fewer than the rows (write.table), or,
// without a header, when the first row's first field is not a number; the
// names become the things' labels. Every value becomes the nearest double.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/labels.h"
#include "io/formats.h"
#include "io/input_text.h"
#include "io/slicing.h"

namespace io {

struct ObservationTable {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;          // row by row
  std::optional<core::Labels> labels;  // the row names, when the rows have them
};

// `format`: csv, csv2 or tsv, or none to tell from the first line (a tab
// makes tsv, a semicolon csv2, a comma csv, else tsv apart by blanks).
// Throws ReadError with the file, line and column of the fault: a value
// that is not a number (a missing one too), a row of another length, a
// header that fits no row, a label that cannot go into a picture, two rows
// of one name, fewer than two rows.
ObservationTable read_observation_table(InputText& input, std::optional<Format> format, const Slicing& slicing = {});

}  // namespace io
