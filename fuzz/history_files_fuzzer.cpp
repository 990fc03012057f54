// Fixed-field reads of the merge history: the bytes are CLUM.DAT for the
// leaf ordering, then, in a second run, SORTED.DAT for the chart. Each
// stage either finishes or fails naming the read of unit 3;
// a chart that finishes has every row of the same width. Every stage runs
// twice, the second time with its file delivered in short reads, and must
// end the same way with the same bytes written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "upgma/dendrogram/chart.h"
#include "upgma/dendrogram/leaf_order.h"
#include "memory_system.h"
#include "records/records.h"

namespace {

using fuzzing::require;

struct Outcome {
  std::optional<records::Failure> failure;
  std::string console;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome& other) const {
    return fuzzing::same_failure(failure, other.failure) && console == other.console && files == other.files;
  }
};

using Stage = std::function<void(records::RecordLayer&)>;

// Runs one stage on the given files, at most `largest_read` bytes a read.
Outcome run_stage(const std::map<std::string, std::string>& files, const Stage& stage, std::size_t largest_read) {
  fuzzing::MemorySystem system;
  system.files = files;
  system.largest_read = largest_read;
  Outcome outcome;
  {
    records::RecordLayer layer(system);
    outcome.failure = fuzzing::run_piece(layer, [&] { stage(layer); });
  }
  require(system.open_count() == 0, "every descriptor is closed");
  require(system.errors.empty(), "a stage writes no report itself");
  if (outcome.failure) {
    require(fuzzing::names_read_of(*outcome.failure, 3), "a bad history is refused at the read of unit 3");
  }
  outcome.console = system.console_output;
  outcome.files = system.files;
  return outcome;
}

Outcome run_both_ways(const std::map<std::string, std::string>& files, const Stage& stage,
                      std::size_t largest_read) {
  Outcome whole = run_stage(files, stage, 0);
  require(run_stage(files, stage, largest_read) == whole, "short reads give the same stage");
  return whole;
}

std::vector<std::string> records_of(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    require(end != std::string::npos, "every record ends with CR LF");
    records.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return records;
}

// The chart after the title block: three label rows and two rows per
// merge, all exactly the line width of N things.
void require_whole_chart(const std::string& output) {
  std::vector<std::string> records = records_of(output);
  require(records.size() >= 3 + 5 && records[0] == "\f" && records[1].empty(), "the title block comes first");
  const std::size_t rows = records.size() - 3;
  require(rows % 2 == 1, "three label rows and two rows per merge");
  const int things = static_cast<int>((rows - 1) / 2);
  const std::size_t width = static_cast<std::size_t>(5 + dendrogram::column_spacing(things) * things);
  for (std::size_t r = 3; r < records.size(); ++r) require(records[r].size() == width, "rows of the line width");
}

void chart_from(const std::string& sorted, std::size_t largest_read) {
  Outcome chart = run_both_ways({{"SORTED.DAT", sorted}}, [](records::RecordLayer& layer) {
    layer.open_unit(7, "OUTPUT.txt");
    dendrogram::draw_dendrogram(layer);
  }, largest_read);
  require(chart.files["SORTED.DAT"] == sorted, "SORTED.DAT is only read by the chart");
  if (!chart.failure) require_whole_chart(chart.files["OUTPUT.txt"]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t largest_read = 1 + (size == 0 ? 0 : data[size - 1] % 16);
  Outcome ordering = run_both_ways({{"CLUM.DAT", bytes}}, dendrogram::order_leaves, largest_read);
  require(ordering.files["CLUM.DAT"] == bytes, "CLUM.DAT is only read by the leaf ordering");
  // What the leaf ordering wrote, the chart reads: it draws it or refuses
  // it with a report.
  if (!ordering.failure) chart_from(ordering.files["SORTED.DAT"], largest_read);
  chart_from(bytes, largest_read);
  return 0;
}
