#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/delimited.h is internal to the readers: include io/proximity_input.h"
#endif
// Tables of delimited text, as R's write.csv(as.matrix(d)) and
// write.table, pandas' to_csv and numpy's savetxt write a square matrix:
//
//   table   := [header] row { row }        (empty lines anywhere are skipped)
//   header  := [corner sep] name { sep name }
//   row     := [name sep] value { sep value }
//   field   := '"' { char | '""' } '"' | bare text
//              (with tabs or blanks, write.table's \" is a quote too)
//
// The separator is a comma (csv), a tab, runs of blanks (write.table's
// default), or a semicolon with a decimal comma in the numbers (R's
// write.csv2); blanks around a field are dropped. The first line is a header
// when a field of it is not a number (the empty corner above the row
// names is not), or when below it stand as many rows as it has fields
// (pandas' numbered columns). A row has a name when it holds one field
// more than there are rows. Names become labels; when both the header and
// the rows name the things, they must agree.

#include "io/matrix_input.h"
#include "io/slicing.h"

namespace io {

enum class Separator { comma, tab, blanks, semicolon };

// Reads `input` from its start, in slices on threads; the `last` reader
// of the input forgets its bytes as it goes. Throws ReadError with the
// place of the first fault in the file.
template <class Value>
MatrixInput<Value> read_delimited(InputText& input, Separator separator, const Slicing& slicing, bool last);

}  // namespace io
