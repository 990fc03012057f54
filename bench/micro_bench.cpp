// Micro-benchmarks of the parts a run spends its instructions in: the
// free-form matrix reader, the F editor, a layout walk, the merge loop and
// the chart. Files live in memory behind the system-call seam, so that the
// numbers are the layer's own work, not the kernel's.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "support/allocation_count.h"
#include "core/merge_loop.h"
#include "upgma/cluster/run_clustering.h"
#include "upgma/dendrogram/chart.h"
#include "upgma/dendrogram/leaf_order.h"
#include "matrix_text.h"
#include "records/editors.h"
#include "records/records.h"
#include "system/system_calls.h"

namespace {

using records::Word;

// Files held in memory. A file named in `sinks` swallows what is written
// to it, so that a benchmark can write to it for as long as it runs.
class MemoryFiles final : public os::SystemCalls {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> sinks;
  std::string console_input;

  int open_existing(const char* path) override {
    if (!files.count(path)) return -ENOENT;
    return open(path);
  }
  int open_or_create(const char* path) override { return open(path); }

  long read(int fd, void* buffer, std::size_t size) override {
    if (fd == os::standard_input) return take(console_input, console_taken_, buffer, size);
    OpenFile& file = open_.at(fd);
    return take(files[file.name], file.position, buffer, size);
  }

  long write(int fd, const void* bytes, std::size_t size) override {
    if (fd >= 3) {
      OpenFile& file = open_.at(fd);
      if (!sinks.count(file.name)) {
        std::string& content = files[file.name];
        if (content.size() < file.position + size) content.resize(file.position + size);
        std::memcpy(content.data() + file.position, bytes, size);
      }
      file.position += size;
    }
    return static_cast<long>(size);
  }

  int status(int fd, os::FileStatus& status) override {
    status.disk_file = true;
    status.size = files[open_.at(fd).name].size();
    return 0;
  }
  int cut(int fd, std::uint64_t length) override {
    std::string& name = open_.at(fd).name;
    if (!sinks.count(name)) files[name].resize(length);
    return 0;
  }
  int close(int fd) override { return open_.erase(fd) ? 0 : -EBADF; }
  const char* environment(const char*) override { return nullptr; }
  // No run of the benchmarks takes a folder's lock.
  int open_folder(const char*) override { return -ENOTDIR; }
  int lock(int) override { return -ENOLCK; }

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
  };

  int open(const char* path) {
    files[path];
    open_[next_fd_] = OpenFile{path, 0};
    return next_fd_++;
  }

  static long take(const std::string& source, std::size_t& position, void* buffer, std::size_t size) {
    std::size_t count = position < source.size() ? source.size() - position : 0;
    if (count > size) count = size;
    std::memcpy(buffer, source.data() + position, count);
    position += count;
    return static_cast<long>(count);
  }

  std::map<int, OpenFile> open_;
  int next_fd_ = 3;
  std::size_t console_taken_ = 0;
};

constexpr int matrix_unit = 3;
constexpr int report_unit = 7;

// Arguments: N, notation.
void free_form_reader(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto notation = bench::all_notations[state.range(1)];
  MemoryFiles memory;
  memory.files["MATRIX.DAT"] = bench::matrix_text(n, notation);
  records::RecordLayer layer(memory);
  static float row[100 + 1];  // the widest row a run reads
  for (auto _ : state) {
    layer.open_unit(matrix_unit, "MATRIX.DAT");
    for (int r = 1; r <= n; ++r) {
      layer.begin_read(records::unit(matrix_unit), nullptr);
      for (int c = 1; c <= n; ++c) layer.read_item(row[c]);
      layer.end_read();
    }
    layer.close_unit(matrix_unit);
    benchmark::DoNotOptimize(row);
  }
  state.SetLabel(std::string(bench::notation_name(notation)));
  state.SetItemsProcessed(state.iterations() * n * n);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(memory.files["MATRIX.DAT"].size()));
}
BENCHMARK(free_form_reader)->ArgsProduct({{10, 100}, {0, 1, 2, 3, 4}})->ArgNames({"N", "notation"});

// Merge values as the report prints them, and the odd ones: tiny, huge,
// negative, too wide for the field.
void edit_fixed(benchmark::State& state) {
  static constexpr float values[] = {158.0f, 237.5f, 358.333f, 0.0004f, 12345.678f, -0.25f, 1.0e7f, 3.14159f};
  char field[10];
  for (auto _ : state) {
    for (float value : values) {
      records::edit_fixed(value, 10, 3, field);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::size(values));
}
BENCHMARK(edit_fixed);

// One join row of the chart: a layout walk of 131 items into a unit whose
// writes go nowhere.
void layout_walk(benchmark::State& state) {
  MemoryFiles memory;
  memory.sinks.insert("OUTPUT.txt");
  records::RecordLayer layer(memory);
  static const records::ParsedLayout join_row = records::parse_layout("6003(1X,I3,1X,130A1)");
  const Word star = Word::of("*"), blank = Word::of(" ");
  layer.open_unit(report_unit, "OUTPUT.txt");
  std::int32_t merge = 0;
  for (auto _ : state) {
    layer.begin_write(records::unit(report_unit), join_row);
    layer.write_item(++merge % 100);
    for (int cell = 1; cell <= 130; ++cell) layer.write_item(cell % 3 == 0 ? star : blank);
    layer.end_write();
  }
  state.SetItemsProcessed(state.iterations() * 131);
}
BENCHMARK(layout_walk);

core::ProximityMatrix read_matrix(int n) {
  core::ProximityMatrix matrix(static_cast<std::size_t>(n));
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      matrix.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c)) =
          static_cast<float>(static_cast<double>(bench::dissimilarity_tenths(r, c)) / 10.0);
    }
  }
  return matrix;
}

// The whole agglomeration of N things, the growth of its cost with N; the
// copy of the freshly read matrix is part of each pass.
void clustering(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const core::ProximityMatrix pristine = read_matrix(n);
  const std::uint64_t before = allocations::count();
  for (auto _ : state) {
    core::ProximityMatrix matrix = pristine;
    const core::MergeRun run = core::run_merge_loop(matrix, core::DataKind::dissimilarity, core::Limits::legacy);
    if (run.stuck_merge != 0) {
      state.SkipWithError("a merge step took no pair");
      break;
    }
    benchmark::DoNotOptimize(run.steps.data());
  }
  state.counters["allocations_per_pass"] = benchmark::Counter(
      static_cast<double>(allocations::count() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(clustering)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

// The chart stage of a run on N things: SORTED.DAT read from memory, the
// chart written to a sink. An allocation count that does not grow with N
// shows that the chart loop allocates nothing.
void chart(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MemoryFiles memory;
  memory.files["MATRIX.DAT"] = bench::matrix_text(n, bench::Notation::blanks);
  memory.console_input = bench::answers_text(n);
  try {
    records::RecordLayer layer(memory);
    cluster::run_clustering(layer);
    dendrogram::order_leaves(layer);
  } catch (const records::StatementFailed&) {
    state.SkipWithError("the stages before the chart failed");
    return;
  }
  memory.sinks.insert("OUTPUT.txt");
  records::RecordLayer layer(memory);
  std::uint64_t counted = 0;
  for (auto _ : state) {
    layer.open_unit(report_unit, "OUTPUT.txt");
    const std::uint64_t before = allocations::count();
    dendrogram::draw_dendrogram(layer);
    counted += allocations::count() - before;
  }
  state.counters["allocations_per_pass"] =
      benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(chart)->Arg(10)->Arg(50)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
