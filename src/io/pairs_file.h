#pragma once
// A pairs file: one pair of things a line, "name_a name_b value", the
// fields between blanks or tabs (the column form that sequence-distance
// tools write). Empty lines are passed over; a carriage return before a
// line feed and a UTF-8 byte order mark at the start are dropped. Things
// are numbered in the order in which their names first appear, or by a
// labels file, which may also name things that stand in no pair.
//
// The file is read once, in slices that several threads parse at once;
// the names are numbered slice after slice, in the order of the file, so
// that every number of threads gives the same things and the same pairs.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/labels.h"
#include "core/thing_pairs.h"

namespace io {

template <class Value>
struct PairsFile {
  core::ThingPairs<Value> pairs;  // in the order of the file
  core::Labels names;             // thing t is names[t]; entry 0 unused

  // The line of the file that holds pair `index` (from 0).
  std::size_t line_of_pair(std::size_t index) const;

  // Where runs of pairs on consecutive lines begin: pair `first_pair`
  // stands on line `line`.
  struct Anchor {
    std::size_t first_pair;
    std::size_t line;
  };
  std::vector<Anchor> anchors;
};

// Throws io::ReadError for a file that cannot be read, a line without
// exactly two names and a value, a value that is not a finite number, or,
// with `labels`, a name that is not among them (all with the place).
// At most `threads` threads read it (0: the CPUs the process may use).
// `keep_going` (if any) is asked on the calling thread after every read of
// the file and every round of slices; when it says no, the reading stops
// with ReadingStopped and its memory is freed.
template <class Value>
PairsFile<Value> read_pairs_file(const std::string& path, const std::optional<core::Labels>& labels,
                                 unsigned threads = 0, const std::function<bool()>& keep_going = {});

// The reading was stopped by its caller's keep_going.
struct ReadingStopped {};

extern template PairsFile<float> read_pairs_file(const std::string&, const std::optional<core::Labels>&, unsigned,
                                                 const std::function<bool()>&);
extern template PairsFile<double> read_pairs_file(const std::string&, const std::optional<core::Labels>&, unsigned,
                                                  const std::function<bool()>&);

}  // namespace io
