// Whole runs in process: the console dialogue, the report file, the merge
// history and the sorted file together, byte for byte where the expected
// bytes can be worked out by hand, by their properties where they are too
// large for that.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "upgma/cluster/run_clustering.h"
#include "upgma/dendrogram/chart.h"
#include "upgma/dendrogram/leaf_order.h"
#include "records/records.h"
#include "support/allocation_count.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::crlf_records;
using harness::first_difference;
using harness::RunResult;
using harness::ScratchFolder;

const fs::path golden_folder = fs::path(UPGMA_SOURCE_DIR) / "tests" / "golden";

const std::string console_of_a_whole_run = crlf_records({
    " Interactive cluster analysis",
    "",
    " What is the problem title? ",
    " How many things are to be clustered? ",
    " SIM or DIS data? ",
    "   OUTPUT STORED ON FILE <OUTPUT.TXT>.",
    "   DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.",
    "",
});

std::string padded_title(const std::string& title) { return title + std::string(80 - title.size(), ' '); }

std::string three_columns(int value) {
  std::string digits = std::to_string(value);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

#define EXPECT_SAME_FILE(expected, actual) \
  EXPECT_TRUE((expected) == (actual)) << first_difference((expected), (actual))

// The records of a file written with CR LF record ends.
std::vector<std::string> records_of(const std::string& file) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the file does not end with a record end";
      break;
    }
    std::string record = file.substr(start, end - start);
    EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos) << "stray record end in [" << record << "]";
    records.push_back(record);
    start = end + 2;
  }
  return records;
}

// A symmetric matrix file, one row per line.
std::string matrix_file(int n, const std::function<double(int, int)>& cell) {
  std::string text;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      char value[32];
      std::snprintf(value, sizeof value, "%g ", cell(std::min(r, c), std::max(r, c)));
      text += value;
    }
    text += "\n";
  }
  return text;
}

// Distances along a line: every group is a run of neighbouring things, so
// the leaf order stays 1 to N.
std::string chain_matrix(int n) {
  return matrix_file(n, [](int r, int c) { return c - r; });
}

std::string random_matrix(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<int>> cells(n + 1, std::vector<int>(n + 1));
  for (int r = 1; r <= n; ++r) {
    for (int c = r + 1; c <= n; ++c) cells[r][c] = static_cast<int>(random() % 9999) + 1;
  }
  return matrix_file(n, [&](int r, int c) { return r == c ? 0 : cells[r][c]; });
}

// --- Golden runs ---------------------------------------------------------

class GoldenRun : public testing::TestWithParam<const char*> {};

TEST_P(GoldenRun, WritesTheExpectedBytes) {
  const fs::path expected = golden_folder / GetParam();
  ScratchFolder folder;
  const std::string matrix = harness::read_file(expected / "MATRIX.DAT");
  folder.write("MATRIX.DAT", matrix);

  RunResult run = harness::run_in_process(harness::read_file(expected / "answers.txt"));

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_SAME_FILE(harness::read_file(expected / "console.txt"), run.console);
  for (const char* name : {"OUTPUT.txt", "CLUM.DAT", "SORTED.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_SAME_FILE(harness::read_file(expected / name), folder.read(name));
  }
  EXPECT_EQ(folder.read("MATRIX.DAT"), matrix);
}

INSTANTIATE_TEST_SUITE_P(WholeRun, GoldenRun, testing::Values("worked_example_n4", "chart_example_n5"));

// --- The data kind -------------------------------------------------------

TEST(WholeRun, DisInEitherCaseGivesTheSameRun) {
  struct Files {
    std::string output, history, sorted;
  };
  auto run_with = [](const std::string& answer) {
    ScratchFolder folder;
    folder.write("MATRIX.DAT", harness::read_file(golden_folder / "worked_example_n4" / "MATRIX.DAT"));
    RunResult run = harness::run_in_process("Kinds\n4\n" + answer + "\n");
    EXPECT_EQ(run.status, 0) << answer;
    return Files{folder.read("OUTPUT.txt"), folder.read("CLUM.DAT"), folder.read("SORTED.DAT")};
  };
  const Files upper = run_with("DIS");
  const std::string kind_record = "\r\n  4\r\nDIS\r\n";
  ASSERT_NE(upper.history.find(kind_record), std::string::npos);
  ASSERT_NE(upper.output.find("   DIS =      7.500"), std::string::npos);

  // Only the copy of the answer differs; what follows the three letters
  // is not looked at.
  for (const char* answer : {"dis", "dissimilarities"}) {
    SCOPED_TRACE(answer);
    const Files lower = run_with(answer);
    auto with_answer = [](std::string text) {
      const std::string lower_kind = "\r\n  4\r\ndis\r\n";
      return text.replace(text.find("\r\n  4\r\nDIS\r\n"), lower_kind.size(), lower_kind);
    };
    EXPECT_SAME_FILE(upper.output, lower.output);
    EXPECT_SAME_FILE(with_answer(upper.history), lower.history);
    EXPECT_SAME_FILE(with_answer(upper.sorted), lower.sorted);
  }

  // Any other spelling means similarities: a different search and line.
  const Files mixed = run_with("Dis");
  EXPECT_EQ(mixed.output.find("DIS ="), std::string::npos);
  EXPECT_NE(mixed.output.find(" GROUP   1 IS JOINED BY GROUP   4.   N IS   2   ITER =   1   SIM =     10.000"),
            std::string::npos);
}

// --- Values too wide for their fields ------------------------------------

// Values beyond a field print as asterisks; infinities flow on through the
// merges: an infinite best, then the average of an infinity and its
// negative, a NaN with its sign bit set as the processor makes it, which
// prints as -NaN. The run goes on to the chart, which never sees the values.
TEST(WholeRun, ValuesBeyondTheirFieldsAndInfinitiesFlowIntoTheReport) {
  const struct {
    const char* title;
    const char* matrix;
    const char* first_line;   // of the merges in OUTPUT.txt, after "SIM ="
    const char* second_line;
    std::vector<std::string> merge_records;  // of CLUM.DAT
    std::vector<std::string> sorted_pairs;   // of SORTED.DAT: none to leave it unchecked
  } cases[] = {
      {"Wide", "0 1234567 -1000\n1234567 0 -1000\n-1000 -1000 0\n", "   2   ITER =   1   SIM = **********",
       "   3   ITER =   2   SIM =  -1000.000", {"  1  2 ********", "  1  3 ********"}, {"  1  2", "  1  3", "  1  2  3"}},
      {"Inf", "0 inf inf\ninf 0 -inf\ninf -inf 0\n", "   2   ITER =   1   SIM =        INF",
       "   3   ITER =   2   SIM =       -NaN", {"  1  3      INF", "  1  2     -NaN"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    folder.write("MATRIX.DAT", c.matrix);
    RunResult run = harness::run_in_process(std::string(c.title) + "\n3\nSIM\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string title = padded_title(c.title);
    const std::string first_pair = c.merge_records[0].substr(0, 6);
    const std::string second_pair = c.merge_records[1].substr(0, 6);
    const std::string report_lines = crlf_records({
        title,
        "",
        " GROUP   1 IS JOINED BY GROUP   " + first_pair.substr(5) + ".   N IS" + c.first_line,
        "",
        " GROUP   1 IS JOINED BY GROUP   " + second_pair.substr(5) + ".   N IS" + c.second_line,
    });
    const std::string output = folder.read("OUTPUT.txt");
    EXPECT_SAME_FILE(report_lines, output.substr(0, report_lines.size()));
    std::vector<std::string> history = {title, "  3", "SIM"};
    history.insert(history.end(), c.merge_records.begin(), c.merge_records.end());
    EXPECT_SAME_FILE(crlf_records(history), folder.read("CLUM.DAT"));
    if (c.sorted_pairs.empty()) continue;
    std::vector<std::string> sorted = {title, "  3", "SIM"};
    sorted.insert(sorted.end(), c.sorted_pairs.begin(), c.sorted_pairs.end());
    EXPECT_SAME_FILE(crlf_records(sorted), folder.read("SORTED.DAT"));
    EXPECT_NE(output.find("\r\n\f\r\n"), std::string::npos);
  }
}

// --- Large runs, by their properties -------------------------------------

struct RunFiles {
  std::vector<std::string> output, history, sorted;
};

// SORTED.DAT holds the pairs, then the leaf order twenty to a record, with
// an empty record after 20, 40, 60 or 80 things.
std::vector<int> check_sorted_file(const std::vector<std::string>& sorted, int n) {
  const int leaf_records = (n + 19) / 20 + (n % 20 == 0 && n < 100 ? 1 : 0);
  EXPECT_EQ(static_cast<int>(sorted.size()), 3 + (n - 1) + leaf_records);
  std::vector<int> order;
  for (int record = 0; record < leaf_records && n + 2 + record < static_cast<int>(sorted.size()); ++record) {
    const std::string& text = sorted[n + 2 + record];
    const int fields = std::min(20, n - 20 * record);
    EXPECT_EQ(static_cast<int>(text.size()), 3 * std::max(fields, 0)) << "leaf record " << record + 1;
    for (std::size_t at = 0; at + 3 <= text.size(); at += 3) order.push_back(std::stoi(text.substr(at, 3)));
  }
  std::vector<int> sorted_order = order;
  std::sort(sorted_order.begin(), sorted_order.end());
  for (int k = 1; k <= n && k <= static_cast<int>(sorted_order.size()); ++k) {
    EXPECT_EQ(sorted_order[k - 1], k) << "the leaf order is not a permutation";
  }
  EXPECT_EQ(static_cast<int>(order.size()), n);
  return order;
}

// The chart: label rows that spell the leaf order, then per merge a stem
// row with one line per live group and a join row whose bar runs between
// two neighbouring lines; every row exactly `width` columns, one record.
void check_chart(const RunFiles& files, int n, int spacing, int width, const std::vector<int>& order) {
  const int chart = 1 + 2 * (n - 1);  // after the title and the report lines
  ASSERT_EQ(static_cast<int>(files.output.size()), chart + 3 + 3 + 2 * (n - 1));
  EXPECT_EQ(files.output[chart], "\f");
  EXPECT_EQ(files.output[chart + 1], "");
  EXPECT_EQ(files.output[chart + 2], files.output[0]);

  for (int row = 0; row < 3; ++row) {
    std::string expected(width, ' ');
    for (int k = 1; k <= n; ++k) expected[4 + spacing * k] = three_columns(order[k - 1])[row];
    EXPECT_EQ(files.output[chart + 3 + row], expected) << "label row " << row + 1;
  }
  for (int merge = 1; merge <= n - 1; ++merge) {
    SCOPED_TRACE("merge " + std::to_string(merge));
    const std::string& stem = files.output[chart + 6 + 2 * (merge - 1)];
    const std::string& join = files.output[chart + 7 + 2 * (merge - 1)];
    ASSERT_EQ(static_cast<int>(stem.size()), width);
    ASSERT_EQ(static_cast<int>(join.size()), width);
    EXPECT_EQ(stem.substr(0, 5), "     ");
    EXPECT_EQ(join.substr(0, 5), " " + three_columns(merge) + " ");
    EXPECT_EQ(std::count(stem.begin(), stem.end(), '*'), n - merge + 1);
    EXPECT_EQ(stem.find_first_not_of(" *"), std::string::npos);
    EXPECT_EQ(join.find_first_not_of(" *", 5), std::string::npos);
    // The bar fills the blanks between two lines of the stem row and
    // touches nothing else.
    std::size_t first = std::string::npos, last = 0;
    for (std::size_t at = 5; at < stem.size(); ++at) {
      if (stem[at] == join[at]) continue;
      EXPECT_EQ(join[at], '*');
      if (first == std::string::npos) first = at;
      last = at;
    }
    if (first == std::string::npos) {
      EXPECT_EQ(spacing, 1) << "only neighbouring columns leave no gap to fill";
      continue;
    }
    EXPECT_EQ(stem.substr(first, last - first + 1).find('*'), std::string::npos) << "the bar crosses a line";
    EXPECT_EQ(join.substr(first, last - first + 1).find(' '), std::string::npos) << "the bar is not one run";
    EXPECT_EQ(stem[first - 1], '*');
    ASSERT_LT(last + 1, stem.size());
    EXPECT_EQ(stem[last + 1], '*');
  }
}

RunFiles run_on(const std::string& matrix, int n, const std::string& answer = "DIS") {
  ScratchFolder folder;
  folder.write("MATRIX.DAT", matrix);
  RunResult run = harness::run_in_process("Band " + std::to_string(n) + "\n" + std::to_string(n) + "\n" + answer + "\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_SAME_FILE(console_of_a_whole_run, run.console);
  return RunFiles{records_of(folder.read("OUTPUT.txt")), records_of(folder.read("CLUM.DAT")),
                  records_of(folder.read("SORTED.DAT"))};
}

TEST(WholeRun, ChartBandLimits) {
  struct Band {
    int n, spacing, width;
  };
  const Band bands[] = {{2, 4, 13},   {32, 4, 133}, {33, 3, 104}, {42, 3, 131}, {43, 3, 134}, {44, 2, 93},
                        {63, 2, 131}, {64, 2, 133}, {65, 2, 135}, {66, 1, 71},  {100, 1, 105}};
  for (const Band& band : bands) {
    SCOPED_TRACE("N = " + std::to_string(band.n));
    const RunFiles files = run_on(random_matrix(band.n, static_cast<unsigned>(band.n)), band.n, band.n % 2 ? "SIM" : "DIS");
    const std::vector<int> order = check_sorted_file(files.sorted, band.n);
    ASSERT_EQ(static_cast<int>(order.size()), band.n);
    check_chart(files, band.n, band.spacing, band.width, order);
    if (band.n == 100) {
      // Only thing 100 has a hundreds digit.
      const std::string& hundreds = files.output[1 + 2 * 99 + 3];
      EXPECT_EQ(hundreds.find_first_not_of(' '), hundreds.find('1'));
      EXPECT_EQ(hundreds.find_last_not_of(' '), hundreds.find('1'));
    }
  }
}

TEST(WholeRun, TwoThingsChart) {
  const RunFiles files = run_on("0 3\n3 0\n", 2);
  const std::vector<std::string> chart(files.output.begin() + 6, files.output.end());
  EXPECT_EQ(chart, (std::vector<std::string>{"             ", "             ", "        1   2",
                                             "        *   *", "   1    *****"}));
}

// The leaf order of a chain is 1 to N; its records show where the layout
// turns back and where the empty record falls.
TEST(WholeRun, LeafOrderRecordsOfTwentyAndMore) {
  for (int n : {20, 21, 100}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const RunFiles files = run_on(chain_matrix(n), n);
    std::vector<std::string> expected;
    for (int first = 1; first <= n; first += 20) {
      std::string record;
      for (int thing = first; thing < first + 20 && thing <= n; ++thing) record += three_columns(thing);
      expected.push_back(record);
    }
    if (n == 20) expected.push_back("");
    ASSERT_GE(files.sorted.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(files.sorted.end() - static_cast<long>(expected.size()), files.sorted.end()),
              expected);
    check_sorted_file(files.sorted, n);
    std::vector<int> identity(n);
    for (int k = 1; k <= n; ++k) identity[k - 1] = k;
    check_chart(files, n, dendrogram::column_spacing(n), dendrogram::column_spacing(n) * n + 5, identity);
  }
}

// All neighbours of the chain tie, and the last pair in scan order wins:
// the first merge joins 99 and 100, whose fields touch in both files.
TEST(WholeRun, LabelsNinetyNineAndHundredTouch) {
  const RunFiles files = run_on(chain_matrix(100), 100);
  ASSERT_GT(files.history.size(), 3u);
  EXPECT_EQ(files.history[3], " 99100    1.000");
  ASSERT_GT(files.sorted.size(), 3u);
  EXPECT_EQ(files.sorted[3], " 99100");
  EXPECT_EQ(files.sorted.back().substr(54), " 99100");
  EXPECT_EQ(files.output[2], " GROUP  99 IS JOINED BY GROUP 100.   N IS   2   ITER =   1   DIS =      1.000");
}

// --- Files of an earlier run ---------------------------------------------

TEST(WholeRun, SecondShorterRunLeavesNoTraceOfTheFirst) {
  ScratchFolder folder;
  const std::string long_matrix = random_matrix(30, 30);
  folder.write("MATRIX.DAT", long_matrix);
  ASSERT_EQ(harness::run_in_process("A longer run with a longer title\n30\nSIM\n").status, 0);
  EXPECT_EQ(folder.read("MATRIX.DAT"), long_matrix);

  // Lines after the fourth row are never read, and the file stays as it is.
  const fs::path expected = golden_folder / "worked_example_n4";
  const std::string matrix = harness::read_file(expected / "MATRIX.DAT") + "1 2 3 4\n5 6 7 8\n";
  folder.write("MATRIX.DAT", matrix);
  RunResult run = harness::run_in_process(harness::read_file(expected / "answers.txt"));
  EXPECT_EQ(run.status, 0) << run.errors;
  for (const char* name : {"OUTPUT.txt", "CLUM.DAT", "SORTED.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_SAME_FILE(harness::read_file(expected / name), folder.read(name));
  }
  EXPECT_EQ(folder.read("MATRIX.DAT"), matrix);
}

// --- Tabs under a huge tab size ------------------------------------------

// A whole run in a fresh folder holding `matrix`, with its files, its
// outcome and the bytes of memory it asked for.
struct CountedRun {
  RunResult run;
  std::string output, clum, sorted;
  std::uint64_t bytes_asked = 0;
};
CountedRun counted_run(const std::string& matrix, const std::string& answers, const char* tab_size) {
  ScratchFolder folder;
  folder.write("MATRIX.DAT", matrix);
  CountedRun counted;
  const std::uint64_t before = allocations::bytes();
  counted.run = harness::run_in_process(answers, [&](harness::RecordingSystem& system) {
    if (tab_size) system.environment_values["TABSIZE"] = tab_size;
  });
  counted.bytes_asked = allocations::bytes() - before;
  for (auto [name, content] : {std::pair{"OUTPUT.txt", &counted.output}, std::pair{"CLUM.DAT", &counted.clum},
                               std::pair{"SORTED.DAT", &counted.sorted}}) {
    if (folder.exists(name)) *content = folder.read(name);
  }
  return counted;
}

// What a run asks for whatever its tab size: the buffers and tables of a run
// on 100 things come to well under this.
constexpr std::uint64_t run_memory = 4 << 20;

// Tabs between the values of the matrix stand for ten million blanks each,
// which free-form input never needs to see: the run writes what it writes
// with blanks between the values, and asks for no more memory.
TEST(WholeRun, TabsBetweenMatrixValuesCostNothingUnderAHugeTabSize) {
  const std::string with_blanks = random_matrix(100, 8);
  std::string with_tabs = with_blanks;
  std::replace(with_tabs.begin(), with_tabs.end(), ' ', '\t');
  const std::string answers = "Tabs\n100\nDIS\n";
  const CountedRun plain = counted_run(with_blanks, answers, nullptr);
  const CountedRun tabbed = counted_run(with_tabs, answers, "10000000");
  ASSERT_EQ(tabbed.run.status, 0) << tabbed.run.errors;
  EXPECT_EQ(tabbed.run.console, plain.run.console);
  EXPECT_SAME_FILE(plain.output, tabbed.output);
  EXPECT_SAME_FILE(plain.clum, tabbed.clum);
  EXPECT_SAME_FILE(plain.sorted, tabbed.sorted);
  EXPECT_LT(tabbed.bytes_asked, run_memory);
}

// A slash ends a row's values early: the cells it does not give are 0,
// as if they had been written, in the report, the history and the chart.
TEST(WholeRun, CellsThatASlashLeavesOutAreZero) {
  const std::string answers = "Slash\n4\nDIS\n";
  const CountedRun written = counted_run("0 2 6 10\n2 0 0 0\n6 0 0 0\n10 0 4 0\n", answers, nullptr);
  const CountedRun slashed = counted_run("0 2 6 10\n2 0 /\n6 /\n10 0 4 0\n", answers, nullptr);
  ASSERT_EQ(slashed.run.status, 0) << slashed.run.errors;
  EXPECT_SAME_FILE(written.output, slashed.output);
  EXPECT_SAME_FILE(written.clum, slashed.clum);
  EXPECT_SAME_FILE(written.sorted, slashed.sorted);
}

// Under the largest tab size a tab at the start of the title fills the
// largest record there is; the title's layout reads its first 80 columns
// only. A character after the tab makes the record too long, as it always
// has: the run still ends with the report, without asking for the memory.
TEST(WholeRun, TabInTheTitleUnderTheLargestTabSize) {
  const std::string worked_matrix = harness::worked_matrix;
  const CountedRun empty_title = counted_run(worked_matrix, "\n4\nDIS\n", nullptr);
  const CountedRun tab_title = counted_run(worked_matrix, "\t\n4\nDIS\n", "2147483647");
  ASSERT_EQ(tab_title.run.status, 0) << tab_title.run.errors;
  EXPECT_SAME_FILE(empty_title.output, tab_title.output);
  EXPECT_SAME_FILE(empty_title.clum, tab_title.clum);
  EXPECT_LT(tab_title.bytes_asked, run_memory);

  const CountedRun too_long = counted_run(worked_matrix, "Run\t1\n4\nDIS\n", "2147483647");
  EXPECT_EQ(too_long.run.status, -1);
  EXPECT_EQ(too_long.run.errors, harness::layer_report("Buffer allocation failed", "READ(UNIT=*,..."));
  EXPECT_LT(too_long.bytes_asked, run_memory);
}

// --- Two runs in one folder -----------------------------------------------

// The files a run writes, as they stand in the current folder.
std::map<std::string, std::string> written_files() {
  std::map<std::string, std::string> files;
  for (const char* name : {"OUTPUT.txt", "CLUM.DAT", "SORTED.DAT"}) {
    if (fs::exists(name)) files[name] = harness::read_file(name);
  }
  return files;
}

// Set once by one thread, awaited by another.
class Signal {
 public:
  void raise() {
    const std::lock_guard<std::mutex> guard(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  // Whether it was raised; the wait only keeps a broken run from hanging.
  bool await() {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::minutes(1), [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// A run on 100 things is held up in the middle of writing OUTPUT.txt (its
// first block written, the file already cut) while a run on 4 things
// starts in the same folder. Without a lock the second run rewrote the
// files under the first, and both ended with status 0: OUTPUT.txt held the
// second run's bytes, zeros, then the first run's tail. With the folder
// locked the second run waits at its lock until the first has ended:
// each run leaves its own files whole.
TEST(WholeRun, ASecondRunInTheFolderWaitsForTheFirst) {
  const std::string matrix = random_matrix(100, 15);
  const std::string first_answers = "The first run\n100\nDIS\n";
  const std::string second_answers = "The second run\n4\nSIM\n";
  std::map<std::string, std::string> first_alone, second_alone;
  RunResult first_clean, second_clean;
  {
    ScratchFolder folder;
    folder.write("MATRIX.DAT", matrix);
    first_clean = harness::run_in_process(first_answers);
    first_alone = written_files();
    second_clean = harness::run_in_process(second_answers);
    second_alone = written_files();
  }
  ASSERT_EQ(first_clean.status, 0) << first_clean.errors;
  ASSERT_EQ(second_clean.status, 0) << second_clean.errors;

  ScratchFolder folder;
  folder.write("MATRIX.DAT", matrix);
  Signal second_waits;  // the second run has come to its lock, or has ended
  std::thread second_thread;
  RunResult second;
  std::optional<std::map<std::string, std::string>> first_at_its_end;
  const RunResult first = harness::run_in_process(first_answers, [&](harness::RecordingSystem& system) {
    system.before_call = [&](const harness::Call& call) {
      if (call.op == harness::Op::write && call.fd == system.fd_of("OUTPUT.txt") &&
          system.calls_of(harness::Op::write, call.fd).size() == 2) {
        second_thread = std::thread([&] {
          second = harness::run_in_process(second_answers, [&](harness::RecordingSystem& other) {
            other.before_call = [&](const harness::Call& its_call) {
              if (its_call.op == harness::Op::lock) second_waits.raise();
            };
          });
          second_waits.raise();
        });
        EXPECT_TRUE(second_waits.await()) << "the second run neither ended nor came to its lock";
      }
      // The last call gives the folder's lock up: the files are the first run's.
      const harness::Call& opening = system.calls.front();
      if (call.op == harness::Op::close && opening.op == harness::Op::open_folder && call.fd == opening.result) {
        first_at_its_end = written_files();
      }
    };
  });
  ASSERT_TRUE(second_thread.joinable()) << "the first run was never held up";
  second_thread.join();

  EXPECT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.console, first_clean.console);
  EXPECT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(second.console, second_clean.console);
  const std::map<std::string, std::string> last = written_files();
  for (const auto& [name, bytes] : second_alone) {
    SCOPED_TRACE(name);
    ASSERT_EQ(last.count(name), 1u);
    EXPECT_SAME_FILE(bytes, last.at(name));
  }
  ASSERT_TRUE(first_at_its_end) << "the first run held no lock";
  EXPECT_TRUE(*first_at_its_end == first_alone) << "the first run's files are not whole";
}

// --- Runs that end with a report -----------------------------------------

const std::string no_pair_report =
    harness::layer_report("No pair of groups to join within the proximity limits", "WRITE(UNIT=7,...");

const std::string console_before_the_merges = crlf_records({
    " Interactive cluster analysis",
    "",
    " What is the problem title? ",
    " How many things are to be clustered? ",
    " SIM or DIS data? ",
});

TEST(WholeRun, NoPairEndsTheRunAtThatStep) {
  struct Case {
    const char* name;
    std::string answers;
    std::string matrix;
    std::vector<std::string> output, history;  // after the title
  };
  const Case cases[] = {
      {"the average left is beyond the similarity limit",
       "No pair\n3\nSIM\n",
       "0 0 -30000\n0 0 -30000\n-30000 -30000 0\n",
       {"", " GROUP   1 IS JOINED BY GROUP   2.   N IS   2   ITER =   1   SIM =      0.000"},
       {"  3", "SIM", "  1  2    0.000"}},
      {"every dissimilarity NaN", "No pair\n2\nDIS\n", "0 nan\nnan 0\n", {}, {"  2", "DIS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.write("MATRIX.DAT", c.matrix);
    RunResult run = harness::run_in_process(c.answers);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.errors, no_pair_report);
    EXPECT_SAME_FILE(console_before_the_merges, run.console);
    std::vector<std::string> output{padded_title("No pair")}, history{padded_title("No pair")};
    output.insert(output.end(), c.output.begin(), c.output.end());
    history.insert(history.end(), c.history.begin(), c.history.end());
    EXPECT_SAME_FILE(crlf_records(output), folder.read("OUTPUT.txt"));
    EXPECT_SAME_FILE(crlf_records(history), folder.read("CLUM.DAT"));
    EXPECT_FALSE(folder.exists("SORTED.DAT"));
  }
}

TEST(WholeRun, NoPairExitStatusOfTheProgram) {
  ScratchFolder folder;
  folder.write("MATRIX.DAT", "0 nan\nnan 0\n");
  RunResult run = harness::run_binary(folder.path(), "No pair\n2\nDIS\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, no_pair_report);
}

// The later stages read their files back from disk, where another process
// may have changed them. Each stage is run on its own so that a file can
// be replaced between two of them; the failure, if any, is the layer's.
std::optional<records::Failure> run_with_replaced_file(const ScratchFolder& folder, const std::string& name,
                                                       const std::string& content) {
  folder.write("MATRIX.DAT", harness::read_file(golden_folder / "worked_example_n4" / "MATRIX.DAT"));
  harness::Session session;
  session.system.console_input = "Worked example\n4\nDIS\n";
  try {
    cluster::run_clustering(session.layer);
    if (name == "CLUM.DAT") folder.write(name, content);
    dendrogram::order_leaves(session.layer);
    if (name == "SORTED.DAT") folder.write(name, content);
    dendrogram::draw_dendrogram(session.layer);
    session.layer.end_run();
  } catch (const records::StatementFailed&) {
  }
  return session.layer.failure();
}

constexpr int inconsistent = records::inconsistent_history;
constexpr int end_of_file = records::read_past_end_of_file;

struct ReplacedFileCase {
  const char* name;
  const char* file;
  std::vector<std::string> records;  // after the title; none at all for an empty file
  int failure;                       // the code the read of unit 3 fails with; 0: the run ends normally
};

std::vector<std::string> twenty_things_sorted(bool with_empty_record) {
  std::vector<std::string> records{" 20", "DIS"};
  std::string order;
  for (int thing = 2; thing <= 20; ++thing) records.push_back("  1" + three_columns(thing));
  for (int thing = 1; thing <= 20; ++thing) order += three_columns(thing);
  records.push_back(order);
  if (with_empty_record) records.push_back("");
  return records;
}

TEST(WholeRun, InconsistentFilesBetweenTheStages) {
  const std::string merges_clum[] = {"  1  2    2.000", "  3  4    4.000", "  1  3    7.500"};
  const ReplacedFileCase cases[] = {
      {"valid merge history", "CLUM.DAT", {"  4", "DIS", merges_clum[0], merges_clum[1], merges_clum[2]}, 0},
      {"count 1", "CLUM.DAT", {"  1", "DIS", "  1  2    2.000"}, inconsistent},
      {"count 0", "CLUM.DAT", {"  0", "DIS"}, inconsistent},
      {"count 101", "CLUM.DAT", {"101", "DIS", "  1  2    2.000"}, inconsistent},
      {"label 0", "CLUM.DAT", {"  4", "DIS", "  0  2    2.000", merges_clum[1], merges_clum[2]}, inconsistent},
      {"label beyond N", "CLUM.DAT", {"  4", "DIS", "  1  5    2.000", merges_clum[1], merges_clum[2]},
       inconsistent},
      {"label beyond the tables", "CLUM.DAT", {"  4", "DIS", "  1200    2.000", merges_clum[1], merges_clum[2]},
       inconsistent},
      {"second label before the first", "CLUM.DAT", {"  4", "DIS", "  3  4    4.000", "  3  1    2.000", "  1  2    7.500"},
       inconsistent},
      {"second label inside the first's block", "CLUM.DAT",
       {"  4", "DIS", "  1  2    2.000", "  1  2    2.000", "  1  3    7.500"}, inconsistent},
      {"block running past position N", "CLUM.DAT",
       {"  4", "DIS", "  3  4    4.000", "  2  4    4.000", "  1  3    7.500"}, inconsistent},
      {"fewer merge records than the count", "CLUM.DAT", {"  4", "DIS", merges_clum[0], merges_clum[1]},
       end_of_file},
      {"empty merge history", "CLUM.DAT", {}, end_of_file},

      {"valid sorted file", "SORTED.DAT", {"  4", "DIS", "  1  2", "  3  4", "  1  3", "  1  2  3  4"}, 0},
      {"sorted count 0", "SORTED.DAT", {"  0", "DIS"}, inconsistent},
      {"sorted count 101", "SORTED.DAT", {"101", "DIS", "  1  2"}, inconsistent},
      {"sorted label beyond N", "SORTED.DAT", {"  4", "DIS", "  1  2", "  3  5", "  1  3", "  1  2  3  4"},
       inconsistent},
      {"sorted label beyond the tables", "SORTED.DAT", {"  4", "DIS", "  1  2", "  3200", "  1  3", "  1  2  3  4"},
       inconsistent},
      // The pairs never name thing 4, so only the leaf order itself is wrong.
      {"leaf order naming a thing twice", "SORTED.DAT", {"  4", "DIS", "  1  2", "  1  3", "  1  3", "  1  2  3  3"},
       inconsistent},
      {"leaf order with thing 0", "SORTED.DAT", {"  4", "DIS", "  1  2", "  1  3", "  1  3", "  0  1  2  3"},
       inconsistent},
      {"leaf order with a thing beyond N", "SORTED.DAT",
       {"  4", "DIS", "  1  2", "  1  3", "  1  3", "  1  2  3  5"}, inconsistent},
      {"second group left of the first", "SORTED.DAT",
       {"  4", "DIS", "  1  2", "  3  4", "  1  3", "  2  1  3  4"}, inconsistent},
      {"a group joined with itself", "SORTED.DAT", {"  4", "DIS", "  1  1", "  3  4", "  1  3", "  1  2  3  4"},
       inconsistent},
      {"no leaf order", "SORTED.DAT", {"  4", "DIS", "  1  2", "  3  4", "  1  3"}, end_of_file},
      {"twenty things with the empty record", "SORTED.DAT", twenty_things_sorted(true), 0},
      {"twenty things without the empty record", "SORTED.DAT", twenty_things_sorted(false), end_of_file},
  };
  for (const ReplacedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    std::vector<std::string> records;
    if (!c.records.empty()) records.push_back(padded_title("Worked example"));
    records.insert(records.end(), c.records.begin(), c.records.end());
    const std::optional<records::Failure> failure = run_with_replaced_file(folder, c.file, crlf_records(records));
    ASSERT_EQ(failure.has_value(), c.failure != 0);
    if (failure) {
      EXPECT_EQ(failure->code, c.failure);
      ASSERT_TRUE(failure->statement);
      EXPECT_EQ(failure->statement->kind, records::StatementKind::read);
      EXPECT_EQ(failure->statement->unit.number, 3);
    }
  }
}

}  // namespace
