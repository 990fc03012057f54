// The file readers of the front ends: a matrix file read read-only to the
// same values, bit for bit, as upgma's own statements read it, and a bad
// one refused with the place and the plain words; the merge history of a
// run read back with its merge records; files read from two threads at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/history_file.h"
#include "io/matrix_file.h"
#include "support/allocation_count.h"
#include "support/harness.h"
#include "upgma/files/matrix_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path examples_folder = fs::path(UPGMA_SOURCE_DIR) / "examples";

// The matrix as upgma's clustering run reads it: one statement of `count`
// values per row on a read-write unit.
core::ProximityMatrix upgma_reading(const std::string& name, std::size_t count) {
  harness::Session session;
  core::ProximityMatrix matrix(count);
  session.layer.open_unit(3, name);
  files::read_matrix_rows(session.layer, 3, matrix);
  session.layer.close_unit(3);
  return matrix;
}

bool same_bits(const core::ProximityMatrix& a, const core::ProximityMatrix& b) {
  return a.count() == b.count() &&
         std::memcmp(a.row(1).data(), b.row(1).data(), a.count() * a.count() * sizeof(float)) == 0;
}

std::string message_of(const std::string& name, std::optional<std::size_t> count) {
  try {
    io::read_matrix_file(name, count);
  } catch (const io::ReadError& error) {
    return error.what();
  }
  return "read";
}

TEST(MatrixFile, ReadsTheValuesUpgmaReads) {
  const struct {
    const char* what;
    const char* text;
    std::optional<std::size_t> count;  // none: as many rows as lines with values
    std::size_t things;
  } cases[] = {
      {"blanks", "0 2.5 -1e3\n2.5 0 nan\n-1e3 inf 0\n", {}, 3},
      {"commas, nulls and repeats", "0,2,,4\n2*2 0 5\n3*0.125 -0\n4 5 6 0\n", {}, 4},
      {"CR LF, tabs and empty lines", "\r\n0\t1.5\r\n\r\n\t1.5  0\r\n\n", {}, 2},
      {"values after the N-th are ignored", "0 1 9 9\n1 0 9\n", {}, 2},
      {"rows over several lines", "0 1\n2\n1 0\n3\n2 3 0\n", 3, 3},
      {"fewer rows than the file", "0 1 2\n1 0 3\n2 3 0\n", 2, 2},
      {"rows a slash ends", "0 1 /\n/\n1 2 0\n", {}, 3},
      {"rows a slash ends, over lines", "0\n1 /\n5*7\n/\n", 3, 3},
      // upgma finds the end of the file in such a line; a front end reads
      // it as upgma reads it with its line end.
      {"a last line without its line end", "0 1\n1 0", {}, 2},
      {"a last line without its line end, N given", "0 1\r\n1 0", 2, 2},
      {"a last row over lines, the last without its line end", "0 1\n2\n1 0\n3\n2 3 0", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder folder;
    folder.write("m.txt", c.text);
    std::string ended = c.text;
    if (!ended.ends_with('\n')) ended += '\n';
    folder.write("ended.txt", ended);
    const core::ProximityMatrix matrix = io::read_matrix_file("m.txt", c.count);
    ASSERT_EQ(matrix.count(), c.things);
    EXPECT_TRUE(same_bits(matrix, upgma_reading("ended.txt", c.things)));
    EXPECT_EQ(folder.read("m.txt"), c.text) << "only read";
  }
  for (const char* example : {"eurodist", "UScitiesD", "Harman74_cor"}) {
    SCOPED_TRACE(example);
    const std::string path = (examples_folder / example / "MATRIX.DAT").string();
    const core::ProximityMatrix matrix = io::read_matrix_file(path);
    EXPECT_TRUE(same_bits(matrix, upgma_reading(path, matrix.count())));
  }
}

TEST(MatrixFile, RefusesABadFileSayingWhereAndWhy) {
  const struct {
    const char* text;  // nullptr: no file; "/": a folder
    std::optional<std::size_t> count;
    const char* message;
  } cases[] = {
      {nullptr, {}, "m.txt: no such file"},
      {"/", 2, "m.txt: is a folder"},
      {"0 1\n1 zero\n", {}, "m.txt:2:3: 'zero' is not a number"},
      {"0\t1\n1\tx\n", {}, "m.txt:2:9: 'x' is not a number"},  // tab stops every 8 columns
      {"2*0\n0 q*2\n", {}, "m.txt:2:3: 'q' is not a number"},
      {"0 1 2\n1 0\n2 1 0\n", {}, "m.txt:2: the line holds 2 of the 3 values of row 2"},
      {"0 1 2\n1 0 3\n2 3\n", {}, "m.txt:3: the line holds 2 of the 3 values of row 3"},
      {"0 1\n/\n1 0\n", {}, "m.txt:1: the line holds 2 of the 3 values of row 1"},
      {"0 1\n1", {}, "m.txt:2: the line holds 1 of the 2 values of row 2"},
      {"0 1 2\n1 0 3\n2 3", 3, "m.txt: the file ends in row 3 after 2 of its 3 values"},
      {"0 1 2\n1 0 3\n", 3, "m.txt: the file ends after 2 of 3 rows"},
      {"0 1 2\n1 0 3\n2 3\n", 3, "m.txt: the file ends in row 3 after 2 of its 3 values"},
      {"", {}, "m.txt: the file holds no values"},
      {"\n \t\n\r\n", {}, "m.txt: the file holds no values"},
      {"", 2, "m.txt: 2 rows cannot be in 0 bytes: each takes at least 2"},
      {"0 /\n", 4294967296, "m.txt: 4294967296 rows cannot be in 4 bytes: each takes at least 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    harness::ScratchFolder folder;
    if (c.text && std::string(c.text) == "/") {
      fs::create_directory(folder.path() / "m.txt");
    } else if (c.text) {
      folder.write("m.txt", c.text);
    }
    EXPECT_EQ(message_of("m.txt", c.count), c.message);
    EXPECT_EQ(folder.exists("m.txt"), c.text != nullptr) << "nothing is created";
  }
}

// A byte order mark at the start of a matrix file, as editors on Windows
// write one, is passed over; its lines and columns count as if it were not
// there. upgma itself reads its bytes as they are.
TEST(MatrixFile, PassesOverAByteOrderMarkAtTheStart) {
  const std::string mark = "\xEF\xBB\xBF";
  harness::ScratchFolder folder;
  folder.write("plain.txt", "0 1.5\n1.5 0\n");
  folder.write("m.txt", mark + "0 1.5\n1.5 0\n");
  EXPECT_TRUE(same_bits(io::read_matrix_file("m.txt"), upgma_reading("plain.txt", 2)));
  const struct {
    std::string text;
    const char* message;
  } refusals[] = {
      {mark + "0 x\n1 0\n", "m.txt:1:3: 'x' is not a number"},
      {mark, "m.txt: the file holds no values"},
      {"0 1\n" + mark + "1 0\n", "m.txt:2:1: '\xEF\xBB\xBF" "1' is not a number"},  // only at the start
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.message);
    folder.write("m.txt", c.text);
    EXPECT_EQ(message_of("m.txt", std::nullopt), c.message);
  }

  folder.write("MATRIX.DAT", mark + harness::worked_matrix);
  const harness::RunResult run = harness::run_in_process("Marked\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.errors, harness::layer_report("Illegal character in numeric input", "READ(UNIT=3,..."));
}

// Without a count, N is the number of lines that hold values; a file of
// many lines with one value each is refused at its first line, before the
// N x N cells (6.4 GB for these 40,000 lines) are asked for.
TEST(MatrixFile, ManyShortLinesAreRefusedBeforeTheirSquareIsHad) {
  harness::ScratchFolder folder;
  std::string lines;
  for (int line = 0; line < 40000; ++line) lines += "1\n";
  folder.write("m.txt", lines);
  const std::uint64_t before = allocations::bytes();
  EXPECT_EQ(message_of("m.txt", std::nullopt), "m.txt:1: the line holds 1 of the 40000 values of row 1");
  EXPECT_LT(allocations::bytes() - before, std::uint64_t{64} << 20);
}

// Rows ended by a slash, or written by a repeat, take a few bytes each, so
// that a short file can claim a large square (64 MB for these 4,000 rows):
// the square is asked for only once every row is there, and a file that
// stops short of its count is refused with the memory of one row.
TEST(MatrixFile, TheSquareIsHadOnlyOnceTheRowsBearItOut) {
  constexpr std::size_t count = 4000;
  constexpr std::uint64_t square = count * count * sizeof(float);
  const auto rows = [](const std::string& row, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k) text += row;
    return text;
  };
  const struct {
    const char* what;
    std::string text;
    std::optional<std::size_t> count;
    const char* message;  // "read": the square is read
    std::uint64_t most_bytes;
  } cases[] = {
      {"slashes, a row short", rows("0 /\n", count - 1), count, "m.txt: the file ends after 3999 of 4000 rows",
       1 << 20},
      {"repeats, a row short", rows("4000*0\n", count - 1), count, "m.txt: the file ends after 3999 of 4000 rows",
       1 << 20},
      {"repeats beyond the row, a row short", rows("9999*0\n", count - 1), count,
       "m.txt: the file ends after 3999 of 4000 rows", 1 << 20},
      {"slashes, the last row short", rows("/\n", count - 1) + "1 2\n", count,
       "m.txt: the file ends in row 4000 after 2 of its 4000 values", 1 << 20},
      {"slashes, counted from the lines, a bad last row", rows("1 /\n", count - 1) + "1 x\n", {},
       "m.txt:4000:3: 'x' is not a number", 1 << 20},
      {"slashes, every row there", rows("0 /\n", count), count, "read", square + (1 << 20)},
      {"repeats, every row there", rows("4000*0\n", count), count, "read", square + (1 << 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder folder;
    folder.write("m.txt", c.text);
    const std::uint64_t before = allocations::bytes();
    EXPECT_EQ(message_of("m.txt", c.count), c.message);
    EXPECT_LT(allocations::bytes() - before, c.most_bytes);
  }
}

TEST(MatrixFile, TheErrorHoldsThePlaceApart) {
  harness::ScratchFolder folder;
  folder.write("m.txt", "0 1\n1 zero\n");
  try {
    io::read_matrix_file("m.txt");
    FAIL() << "read";
  } catch (const io::ReadError& error) {
    EXPECT_EQ(error.path, "m.txt");
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.column, 3u);
    EXPECT_EQ(error.message, "'zero' is not a number");
  }
}

// Two files of different sizes, each read over and over by its own thread
// while the other reads: each thread gets its own file's values every time.
TEST(MatrixFile, TwoThreadsReadTwoFilesAtOnce) {
  const std::string paths[] = {(examples_folder / "eurodist" / "MATRIX.DAT").string(),
                               (examples_folder / "Harman74_cor" / "MATRIX.DAT").string()};
  const core::ProximityMatrix expected[] = {io::read_matrix_file(paths[0]), io::read_matrix_file(paths[1])};
  ASSERT_NE(expected[0].count(), expected[1].count());
  int agreeing[2] = {0, 0};
  constexpr int rounds = 200;
  std::vector<std::thread> readers;
  for (int k = 0; k < 2; ++k) {
    readers.emplace_back([&, k] {
      for (int round = 0; round < rounds; ++round) {
        if (same_bits(io::read_matrix_file(paths[k]), expected[k])) ++agreeing[k];
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(agreeing[0], rounds);
  EXPECT_EQ(agreeing[1], rounds);
}

// CLUM.DAT as upgma writes it, read back with its merge records.
TEST(HistoryFile, ReadsTheHeaderAndTheMergeRecords) {
  harness::ScratchFolder folder;
  folder.write("MATRIX.DAT", harness::worked_matrix);
  ASSERT_EQ(harness::run_in_process("Test run\n4\nDIS\n").status, 0);
  const std::string written = folder.read("CLUM.DAT");
  const io::HistoryFile history = io::read_history_file("CLUM.DAT");
  EXPECT_EQ(history.title, "Test run");
  EXPECT_EQ(history.count, 4);
  EXPECT_EQ(history.data_kind.view(), "DIS ");
  EXPECT_FALSE(history.merges_error);
  ASSERT_EQ(history.merges.size(), 3u);
  EXPECT_EQ(history.merges[2].keep_label, 1);
  EXPECT_EQ(history.merges[2].drop_label, 3);
  EXPECT_EQ(history.merges[2].value_field, io::merge_value_field(7.5f));
  EXPECT_EQ(folder.read("CLUM.DAT"), written);
}

TEST(HistoryFile, SaysWhereTheHeaderOrTheMergesStop) {
  const std::string title = "Test run" + std::string(72, ' ') + "\r\n";
  const struct {
    std::string text;
    const char* header_message;  // nullptr: the header reads
    const char* merges_message;  // nullptr: the merges read (or are not read)
  } cases[] = {
      {"", "CLUM.DAT: the file is empty", nullptr},
      {title, "CLUM.DAT: the file ends before the number of things", nullptr},
      {title + "  4\r\n", "CLUM.DAT: the file ends before the data kind", nullptr},
      {title + " 4x\r\nDIS\r\n", "CLUM.DAT:2:1: '4x' is not a number", nullptr},
      {title + "  4\r\nDIS\r\n  1  2    2.000\r\n", nullptr, "CLUM.DAT: the file ends after 1 of the 3 merge records"},
      {title + "  4\r\nDIS\r\n  1  2    2.000\r\n  3 x    4.000\r\n", nullptr, "CLUM.DAT:5:4: 'x' is not a number"},
      {title + "  4\r\nDIS\r\n  1  2    2.000\r\n  3  4", nullptr, "CLUM.DAT:5: the last line has no line end"},
      {title + "200\r\nDIS\r\n", nullptr, nullptr},  // too many things for merge records to be read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    harness::ScratchFolder folder;
    folder.write("CLUM.DAT", c.text);
    try {
      const io::HistoryFile history = io::read_history_file("CLUM.DAT");
      EXPECT_EQ(c.header_message, nullptr) << "the header read";
      EXPECT_EQ(history.merges_error ? history.merges_error->what() : "",
                std::string(c.merges_message ? c.merges_message : ""));
      EXPECT_EQ(history.merges.empty(), history.merges_error.has_value() || history.count > 100);
    } catch (const io::ReadError& error) {
      EXPECT_EQ(error.what(), std::string(c.header_message ? c.header_message : "the header reads"));
    }
  }
}

}  // namespace
