// Writes the benchmark matrix of N things in one notation to standard
// output, or the console answers of a run on N things.
//   upgma_make_matrix N NOTATION    (blanks, commas, lines, repeats, crlf)
//   upgma_make_matrix N answers

#include <cstdio>
#include <cstdlib>
#include <string>

#include "matrix_text.h"

int main(int argc, char** argv) {
  const int n = argc == 3 ? std::atoi(argv[1]) : 0;
  if (n < 2 || n > 100) {
    std::fprintf(stderr, "usage: %s N (2 to 100) blanks|commas|lines|repeats|crlf|answers\n", argv[0]);
    return 2;
  }
  const std::string_view kind = argv[2];
  std::string text;
  bench::Notation notation;
  if (kind == "answers") {
    text = bench::answers_text(n);
  } else if (bench::notation_of(kind, notation)) {
    text = bench::matrix_text(n, notation);
  } else {
    std::fprintf(stderr, "unknown notation %s\n", argv[2]);
    return 2;
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
