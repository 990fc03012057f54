// A pairs file through the pairs reader and the sparse engine, against the
// dense engine on the matrix the pairs describe: every pair left out, or
// at the cutoff or beyond it, filled with the cutoff. The first byte of the
// input chooses the data kind, the cutoff and the threads (of the reader
// and of the engines); the rest is the file. The runs go through the one
// run, as every front end's do, and must agree step for step and bit for
// bit, in both precisions; a pair given twice with two values must be met
// by the sparse run, and a file the reader refuses must not be read at all.

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/run.h"
#include "io/pairs_file.h"
#include "io/read_error.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t step) {
  std::fprintf(stderr, "broken promise: %s at step %zu\n", what, step);
  std::abort();
}

// The most things whose filled matrix the dense run is given.
constexpr std::size_t most_things = 120;

constexpr double cutoffs[] = {0.5, 1.0, 2.0, 3.0, 1e-3, 100.0, 0.0, -1.0};

// The bytes as a file of this process, read through its path.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("pairs", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = ::write(fd_, data + done, size - done);
      if (written <= 0) std::abort();
      done += static_cast<std::size_t>(written);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

template <class Value>
bool same_bits(Value a, Value b) {
  if constexpr (sizeof(Value) == 4) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  } else {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
}

// The matrix of `count` things that the pairs describe: each pair within
// the cutoff where it is given, the cutoff everywhere else. None when a
// pair is given twice with two values.
template <class Value>
std::optional<core::BasicProximityMatrix<Value>> filled_matrix(const core::ThingPairs<Value>& pairs, std::size_t count,
                                                               Value cutoff, core::DataKind kind) {
  std::map<std::pair<std::int32_t, std::int32_t>, Value> given;
  for (std::size_t b = 0; b < pairs.block_count(); ++b) {
    for (std::size_t i = 0; i < pairs.pairs_in_block(b); ++i) {
      const core::ThingPair<Value>& pair = pairs.block(b)[i];
      if (pair.first == pair.second) continue;
      const auto key = std::minmax(pair.first, pair.second);
      // Equal values agree, 0 and -0 among them; the first one given stands.
      const auto [at, added] = given.emplace(key, pair.value);
      if (!added && at->second != pair.value) return std::nullopt;
    }
  }
  core::BasicProximityMatrix<Value> matrix(count);
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = 1; c <= count; ++c) matrix.at(r, c) = r == c ? Value{0} : cutoff;
  }
  for (const auto& [key, value] : given) {
    if (core::beyond_cutoff(value, cutoff, kind)) continue;
    const auto first = static_cast<std::size_t>(key.first), second = static_cast<std::size_t>(key.second);
    matrix.at(first, second) = matrix.at(second, first) = value;
  }
  return matrix;
}

template <class Value>
void compare_runs(const std::string& path, std::uint8_t settings_byte) {
  const core::DataKind kind = settings_byte & 1 ? core::DataKind::similarity : core::DataKind::dissimilarity;
  const auto cutoff = static_cast<Value>(cutoffs[(settings_byte >> 1) % std::size(cutoffs)]);
  const unsigned threads = 1 + (settings_byte >> 4) % 4;
  io::PairsFile<Value> file;
  try {
    file = io::read_pairs_file<Value>(path, std::nullopt, threads);
  } catch (const io::ReadError&) {
    return;
  }
  const std::size_t count = file.names.size() - 1;
  if (count < 2 || count > most_things) return;
  const std::optional<core::BasicProximityMatrix<Value>> matrix = filled_matrix(file.pairs, count, cutoff, kind);

  core::RunSettings settings;
  settings.kind = kind;
  settings.threads = threads;
  settings.fewest_shared_rows = 8;
  const core::RunOutcome sparse =
      core::run_clustering<Value>(core::PairCells<Value>{std::move(file.pairs), count, cutoff}, settings);
  if (!matrix) {
    if (!sparse.conflict) broken("a pair given twice with two values not met", 0);
    return;
  }
  if (sparse.conflict) broken("a conflict where every pair given twice agrees", 0);
  const core::RunOutcome dense = core::run_clustering<Value>(core::SquareCells<Value>{*matrix, {}, {}}, settings);
  if (!sparse.complete() || !dense.complete()) broken("a run that did not make every merge", 0);
  if (sparse.steps.size() != dense.steps.size()) broken("another number of steps", 0);
  for (std::size_t s = 0; s < sparse.steps.size(); ++s) {
    const core::MergeStep& a = sparse.steps[s];
    const core::MergeStep& b = dense.steps[s];
    if (a.keep_label != b.keep_label || a.drop_label != b.drop_label || a.new_size != b.new_size) {
      broken("another pair", s + 1);
    }
    // The sign of a zero may come from another pair's given 0 or -0.
    if (!same_bits(a.merge_value, b.merge_value) && !(a.merge_value == 0 && b.merge_value == 0)) {
      broken("another merge value", s + 1);
    }
  }
  if (!same_bits(sparse.scale.self(), dense.scale.self())) broken("another self-similarity", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MemoryFile file(data + 1, size - 1);
  compare_runs<float>(file.path(), data[0]);
  compare_runs<double>(file.path(), data[0]);
  return 0;
}
