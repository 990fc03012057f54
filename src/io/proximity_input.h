#pragma once
// A proximity matrix from a file in any of the forms the front ends read,
// read-only and once, with the labels the file gives its things: the one
// reading of upgma-tree, the Python module and the R package.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/data_kind.h"
#include "core/labels.h"
#include "core/proximity_matrix.h"
#include "io/formats.h"
#include "io/input_text.h"
#include "io/slicing.h"

namespace io {

struct FormatChoice {
  Format format;
  bool recognised = false;     // told from the content
  std::optional<Format> also;  // recognised, and the content fits this format too (see second_format)
};

// The format `named`, or dat for a file named MATRIX.DAT, which upgma
// reads, or the format the input's first lines show. Throws ReadError
// when the first lines fit no format alone (a bare triangle).
FormatChoice choose_format(InputText& input, std::optional<Format> named);

// Where the format the content also fits reads it into other cells than
// the format chosen: the first cell, row by row, where the two readings
// part and its value in each; or, when they part in their counts, the
// counts.
struct OtherReading {
  Format format;                // the other format
  std::size_t row = 0;          // from 1; 0 when the counts part
  std::size_t column = 0;
  std::string value;            // the cell as read, in the fewest digits that give it back
  std::string other_value;      // the cell as the other format reads it
  std::size_t count = 0;        // the things as read and as the other format reads them
  std::size_t other_count = 0;
};

// How a front end names a format: `before` and the name between `quote`s,
// as --format dat, format='dat', format = "dat".
struct FormatOption {
  std::string_view before;
  std::string_view quote;
};

// The one line that says so, the same in every front end: "m.txt reads as
// dat and as tsv with other cells, first in row 1, column 2: ... as dat,
// ... as tsv; read as dat (--format dat or --format tsv to choose)".
std::string other_reading_text(const std::string& path, Format chosen, const OtherReading& other, FormatOption option);

// The data kind a format implies: phylip and condensed files hold distances.
std::optional<core::DataKind> implied_kind(Format format);

// The cells above the diagonal of a symmetric matrix of `count` things, row
// by row (1-2, 1-3, ..., 1-N, 2-3, ...), as a condensed file holds them.
template <class Value>
struct CondensedCells {
  std::size_t count = 0;
  std::vector<Value> cells;  // count(count - 1)/2
};

// The square matrix the cells fill, 0 on its diagonal.
template <class Value>
core::BasicProximityMatrix<Value> square_of(const CondensedCells<Value>& condensed);

// The cells are of the precision the core is to store: float, or double.
template <class Value>
struct ProximityInput {
  core::BasicProximityMatrix<Value> matrix;  // no cells when `condensed` holds them
  std::optional<core::Labels> labels;  // the names in the file, when it has them
  // A condensed file's cells as read, for a reader that keeps them so.
  std::optional<CondensedCells<Value>> condensed;
  std::size_t count() const { return condensed ? condensed->count : matrix.count(); }
  // In the first data set: where the format the content also fits reads
  // other cells (see read_data_sets).
  std::optional<OtherReading> other_reading;
};

// `count`: for dat, the rows to read (none: one row per line that holds
// values); for the others, which give their own count, the count the file
// must have.
//
// Throws ReadError with the file, line and column of the fault: a value
// that is not a number, a missing value, a row of another length, a label
// that cannot go into a picture, two things of one label (both places
// named), a count that the input's bytes cannot hold. In double precision
// each decimal is read as the nearest double, a dat file's too. The text
// formats but PHYLIP and dat are read in slices on threads (`slicing`),
// with the same cells and the same first fault for every slicing.
template <class Value>
ProximityInput<Value> read_proximities(InputText& input, Format format, std::optional<std::size_t> count,
                                       const Slicing& slicing = {});

// Every data set of the input in their order: those of a PHYLIP file that
// holds several one after another; one for every other file. A condensed
// file's cells are given as read, in `condensed`, without a square. With
// `also`, the format the content fits too (FormatChoice::also), the text
// is read that way as well, as cheaply as it allows, and the first data
// set tells where the two readings part, when both read it and they do.
template <class Value>
std::vector<ProximityInput<Value>> read_data_sets(InputText& input, Format format, std::optional<std::size_t> count,
                                                  std::optional<Format> also = std::nullopt,
                                                  const Slicing& slicing = {});

// A matrix with its labels, as the Python module and the R package return it.
template <class Value>
struct LabelledCells {
  core::BasicProximityMatrix<Value> matrix;
  core::Labels labels;  // things 1 to N, entry 0 unused: the file's names, else "1" to "N"
  std::optional<core::DataKind> kind;  // when the format implies one
  FormatChoice format;
  std::optional<OtherReading> other_reading;  // where the format it also fits reads other cells
};

// The cells in the precision of the file's values (holds_single_values):
// floats for a dat file, as upgma reads it, doubles for every other format.
using LabelledMatrix = std::variant<LabelledCells<float>, LabelledCells<double>>;

// Reads the file at `path` ("-": standard input) once, in the format
// named or the one its content shows, in that format's precision. A
// ReadError carries the format read when it was told from the content
// (see failure_text). `data_set`: which data set (from 1) of a PHYLIP file
// of several, one after another; without it such a file is refused, its
// ReadError saying how many it holds. Every other file holds one.
LabelledMatrix read_labelled_matrix(const std::string& path, std::optional<Format> format,
                                    std::optional<std::size_t> count,
                                    std::optional<std::size_t> data_set = std::nullopt);

// The words of a reader that stopped, in every front end the same: the
// error, and which format was read when it was told from the content, with
// the front end's way of naming another (`option`, as "--format"); for a
// file of several data sets, how to read one (`data_set_option`, as
// "data_set=").
std::string failure_text(const ReadError& error, std::string_view option, std::string_view data_set_option = {});

}  // namespace io
