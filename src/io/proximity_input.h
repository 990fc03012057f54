#pragma once
// A proximity matrix from a file in any of the forms upgma-tree reads,
// read-only, with the labels the file gives its things.

#include <cstddef>
#include <optional>
#include <string>

#include "core/labels.h"
#include "core/proximity_matrix.h"
#include "io/formats.h"

namespace tree::input {

struct FormatChoice {
  Format format;
  bool recognised = false;  // told from the content
};

// The format `named`, or dat for a file named MATRIX.DAT, which upgma
// reads, or the format the file's first lines show. Throws
// files::ReadError when the file must be looked at and cannot be read.
FormatChoice choose_format(const std::string& path, std::optional<Format> named);

struct ProximityInput {
  core::ProximityMatrix matrix;
  std::optional<core::Labels> labels;  // the names in the file, when it has them
};

// `count`: for dat, the rows to read (none: one row per line that holds
// values); for the others, which give their own count, the count the file
// must have.
//
// Throws files::ReadError with the file, line and column of the fault: a
// value that is not a number, a missing value, a row of another length, a
// label that cannot go into a picture, two things of one label (both
// places named).
ProximityInput read_proximities(const std::string& path, Format format, std::optional<std::size_t> count);

}  // namespace tree::input
