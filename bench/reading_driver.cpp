// Times the readers alone, for bench/reading.py.
//
//   upgma_reading_driver FILE FORMAT THREADS REPEATS
//
// Reads FILE (FORMAT: csv, tsv, condensed, ...) REPEATS times in single
// precision, as upgma-tree reads it, on at most THREADS threads (0: as many
// as pay), and prints the least seconds a reading took and the things read.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/proximity_input.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: upgma_reading_driver FILE FORMAT THREADS REPEATS\n");
    return 2;
  }
  const std::optional<io::Format> format = io::format_named(argv[2]);
  if (!format) {
    std::fprintf(stderr, "upgma_reading_driver: no format %s\n", argv[2]);
    return 2;
  }
  io::Slicing slicing;
  slicing.threads = static_cast<unsigned>(std::atoi(argv[3]));
  const int repeats = std::atoi(argv[4]);
  double best = 1e300;
  std::size_t things = 0;
  try {
    for (int k = 0; k < repeats; ++k) {
      const auto start = std::chrono::steady_clock::now();
      io::InputText input(argv[1]);
      const auto data_sets = io::read_data_sets<float>(input, *format, std::nullopt, std::nullopt, slicing);
      const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
      best = std::min(best, taken.count());
      things = data_sets.front().count();
    }
  } catch (const io::ReadError& error) {
    std::fprintf(stderr, "upgma_reading_driver: %s\n", error.what());
    return 1;
  }
  std::printf("%.4f %zu\n", best, things);
  return 0;
}
