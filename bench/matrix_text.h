#pragma once
// Proximity matrices for measuring runs: the same dissimilarities written in
// the notations a user's MATRIX.DAT comes in, so that notations differ only
// in what the reader has to do.
//
// The things stand in clumps of four on a plane. Two things of different
// clumps are as far apart as their clump centres, so every row holds runs
// of four equal values (what repeat counts compress); things of one clump
// get small distances, distinct over the whole matrix, so that the clumps
// are joined first and the run makes merges of every size.

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

enum class Notation { blanks, commas, lines, repeats, crlf };

inline constexpr Notation all_notations[] = {Notation::blanks, Notation::commas, Notation::lines,
                                             Notation::repeats, Notation::crlf};

inline std::string_view notation_name(Notation notation) {
  switch (notation) {
    case Notation::blanks: return "blanks";
    case Notation::commas: return "commas";
    case Notation::lines: return "lines";
    case Notation::repeats: return "repeats";
    case Notation::crlf: return "crlf";
  }
  return "";
}

inline bool notation_of(std::string_view name, Notation& notation) {
  for (Notation candidate : all_notations) {
    if (notation_name(candidate) == name) {
      notation = candidate;
      return true;
    }
  }
  return false;
}

inline constexpr int clump_size = 4;

// Cell (r, c), both from 1, in tenths so that every value prints exactly.
inline long dissimilarity_tenths(int r, int c) {
  if (r == c) return 0;
  const int a = (r - 1) / clump_size;
  const int b = (c - 1) / clump_size;
  if (a == b) {
    // Pair p (0 to 5) of the clump's six, lifted per clump: 0.1 to 15.0.
    const int i = (r - 1) % clump_size, j = (c - 1) % clump_size;
    const int low = i < j ? i : j, high = i < j ? j : i;
    return 1 + high * (high - 1) / 2 + low + 6 * a;
  }
  // Clump centres on a fixed scatter: a deterministic pseudo-random walk.
  auto centre = [](int clump, int axis) {
    unsigned long h = static_cast<unsigned long>(clump) * 2654435761u + static_cast<unsigned long>(axis) * 40503u;
    return static_cast<double>((h >> 7) % 10007) / 10.0;
  };
  const double dx = centre(a, 0) - centre(b, 0);
  const double dy = centre(a, 1) - centre(b, 1);
  return 200 + std::lround(std::sqrt(dx * dx + dy * dy) * 10.0);
}

inline std::string value_text(long tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%ld", tenths / 10, tenths % 10);
  return text;
}

inline constexpr int values_per_line = 10;  // the "lines" notation

// One row: its values, then the record end(s) of the notation.
inline void append_row(std::string& out, int n, int r, Notation notation) {
  std::vector<long> row;
  for (int c = 1; c <= n; ++c) row.push_back(dissimilarity_tenths(r, c));
  const char* line_end = notation == Notation::crlf ? "\r\n" : "\n";
  if (notation == Notation::repeats) {
    for (std::size_t c = 0; c < row.size();) {
      std::size_t run = 1;
      while (c + run < row.size() && row[c + run] == row[c]) ++run;
      if (c > 0) out += ' ';
      if (run > 1) out += std::to_string(run) + "*";
      out += value_text(row[c]);
      c += run;
    }
    out += line_end;
    return;
  }
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (c > 0) {
      if (notation == Notation::commas) {
        out += ',';
      } else if (notation == Notation::lines && c % values_per_line == 0) {
        out += line_end;
      } else {
        out += ' ';
      }
    }
    out += value_text(row[c]);
  }
  out += line_end;
}

inline std::string matrix_text(int n, Notation notation) {
  std::string out;
  for (int r = 1; r <= n; ++r) append_row(out, n, r, notation);
  return out;
}

// The three console answers of a run on n things.
inline std::string answers_text(int n) {
  return "Clumps on a plane, " + std::to_string(n) + " things\n" + std::to_string(n) + "\nDIS\n";
}

}  // namespace bench
