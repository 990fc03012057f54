// The floor a run is measured against: what any program that does this job
// must do at least. It takes the three console answers, reads the N x N
// numbers of MATRIX.DAT with a plain fscanf loop (commas and repeat counts
// r*value included, so that every benchmark notation can be given to it),
// and writes files of the sizes a real run writes, with stdio.
//   upgma_floor OUTPUT_BYTES CLUM_BYTES SORTED_BYTES CONSOLE_BYTES < answers

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int capacity = 100;
float matrix[capacity * capacity];

// Values in file order; "r*v" stores v r times.
bool read_matrix(std::FILE* in, int count) {
  int stored = 0;
  while (stored < count) {
    float value;
    if (std::fscanf(in, " %f", &value) == 1) {
      matrix[stored++] = value;
      continue;
    }
    int c = std::fgetc(in);
    if (c == ',') continue;
    if (c != '*' || stored == 0 || std::fscanf(in, " %f", &value) != 1) return false;
    int repeat = static_cast<int>(matrix[--stored]);
    while (repeat-- > 0 && stored < count) matrix[stored++] = value;
  }
  return true;
}

// `bytes` bytes of report-like lines made from the matrix values.
bool write_bytes(std::FILE* out, long bytes, int count) {
  char line[64];
  for (int k = 0; bytes > 0; k = (k + 1) % count) {
    int length = std::snprintf(line, sizeof line, " GROUP %3d  DIS = %10.3f\r\n", k % 1000, matrix[k]);
    long part = length < bytes ? length : bytes;
    if (std::fwrite(line, 1, static_cast<std::size_t>(part), out) != static_cast<std::size_t>(part)) return false;
    bytes -= part;
  }
  return true;
}

bool write_file(const char* name, long bytes, int count) {
  std::FILE* out = std::fopen(name, "wb");
  if (!out) return false;
  bool written = write_bytes(out, bytes, count);
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s OUTPUT_BYTES CLUM_BYTES SORTED_BYTES CONSOLE_BYTES < answers\n", argv[0]);
    return 2;
  }
  char answer[3][256];
  for (auto& line : answer) {
    if (!std::fgets(line, sizeof line, stdin)) return 1;
  }
  const int n = std::atoi(answer[1]);
  if (n < 2 || n > capacity) return 1;

  std::FILE* in = std::fopen("MATRIX.DAT", "rb");
  if (!in || !read_matrix(in, n * n)) return 1;
  std::fclose(in);

  const int count = n * n;
  bool written = write_file("OUTPUT.txt", std::atol(argv[1]), count) &&
                 write_file("CLUM.DAT", std::atol(argv[2]), count) &&
                 write_file("SORTED.DAT", std::atol(argv[3]), count) &&
                 write_bytes(stdout, std::atol(argv[4]), count);
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
