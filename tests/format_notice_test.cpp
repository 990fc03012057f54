// Content that fits two formats: the one line that says which was read,
// spoken only where the two readings give other cells or counts. The
// fixtures are the table that the Python and R tests read too.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/numbers.h"
#include "io/proximity_input.h"
#include "io/second_reading.h"
#include "records/numeric_input.h"
#include "support/harness.h"
#include "tree_support.h"

namespace {

using io::Format;
using tree_test::run_tree;
using tree_test::TreeRun;

struct NoticeCase {
  std::string name;
  std::string content;
  std::string format;  // empty: told from the content
  std::string notice;  // empty: none
};

std::vector<NoticeCase> notice_cases() {
  std::ifstream table(std::string(UPGMA_SOURCE_DIR) + "/rpackage/inst/tinytest/two_readings.tsv");
  std::vector<NoticeCase> cases;
  for (std::string line; std::getline(table, line);) {
    if (line.starts_with('#')) continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    fields.resize(4);
    cases.push_back({fields[0], tree_test::unescaped(fields[1]), fields[2], fields[3]});
  }
  return cases;
}

// The lines of standard error that tell of two readings.
std::vector<std::string> reading_notices(const std::string& err) {
  std::vector<std::string> notices;
  for (const std::string& line : tree_test::lines_of(err)) {
    if (line.find(" reads as ") != std::string::npos) notices.push_back(line);
  }
  return notices;
}

TreeRun run_on(const NoticeCase& c, std::vector<std::string> more) {
  std::vector<std::string> arguments = {"m.txt", "--kind", "dis", "--newick"};
  if (!c.format.empty()) arguments.insert(arguments.end(), {"--format", c.format});
  arguments.insert(arguments.end(), more.begin(), more.end());
  return run_tree(arguments);
}

TEST(FormatNotice, SpeaksOnlyWhereTheTwoReadingsPartAndQuietSilencesIt) {
  const std::vector<NoticeCase> cases = notice_cases();
  ASSERT_GE(cases.size(), 8u);
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::ScratchFolder scratch;
    scratch.write("m.txt", c.content);
    const TreeRun run = run_on(c, {});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected =
        c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{"upgma-tree: warning: " + c.notice};
    EXPECT_EQ(reading_notices(run.err), expected) << run.err;
    EXPECT_EQ(run_on(c, {"--quiet"}).err, "");
  }
}

// In double precision both readings give each decimal its nearest double:
// only a first column of names parts them.
TEST(FormatNotice, InDoublePrecisionOnlyTheLayoutPartsTheReadings) {
  harness::ScratchFolder scratch;
  scratch.write("m.txt", "0 948.64950561523438\n948.64950561523438 0\n");
  EXPECT_EQ(reading_notices(run_tree({"m.txt", "--kind", "dis", "--newick", "--precision", "double"}).err),
            std::vector<std::string>{});
  scratch.write("m.txt", "1 0 5\n2 5 0\n");
  EXPECT_EQ(reading_notices(run_tree({"m.txt", "--kind", "dis", "--newick", "--precision", "double"}).err),
            std::vector<std::string>{
                "upgma-tree: warning: m.txt reads as dat and as tsv with other cells, first in row 1, column 1: 1 as "
                "dat, 0 as tsv; read as dat (--format dat or --format tsv to choose)"});
}

// A text near the middle of two floats, written with `digits` significant
// digits and perhaps an exponent: where the two readings part most often.
std::string text_near_a_middle(std::mt19937_64& random) {
  std::uniform_int_distribution<std::uint32_t> bits(0x00800000u, 0x7e000000u);
  const float below = std::bit_cast<float>(bits(random));
  const double middle = (static_cast<double>(below) + static_cast<double>(std::nextafter(below, INFINITY))) / 2;
  const int digits = std::uniform_int_distribution<int>(6, 20)(random);
  char text[64];
  std::snprintf(text, sizeof text, random() % 2 ? "%.*g" : "%.*e", digits, middle);
  return text;
}

// Each text that reads_alike passes is the same float (and double) by
// upgma's reader and by the nearest double; the long ones at the middle of
// two floats, which it must not pass, part often.
TEST(FormatNotice, ATextReadAlikeGivesBothReadingsTheSameValue) {
  std::mt19937_64 random(20);
  int alike = 0, parted = 0;
  for (int k = 0; k < 200000; ++k) {
    const std::string text = text_near_a_middle(random);
    const float upgmas = records::convert_real(text);
    const std::optional<float> nearest = io::convert_value<float>(text).value;
    ASSERT_TRUE(nearest) << text;
    const bool same = std::bit_cast<std::uint32_t>(upgmas) == std::bit_cast<std::uint32_t>(*nearest);
    parted += !same;
    if (!io::reads_alike(text)) continue;
    ++alike;
    EXPECT_TRUE(same) << text;
    EXPECT_EQ(records::convert_real_to_double(text), io::convert_value<double>(text).value) << text;
  }
  EXPECT_GT(alike, 10000);
  EXPECT_GT(parted, 1000);
  for (const char* text : {"0", "-0", "+5", "5.", ".5", "0.000000000000000000e+00", "123456789012345", "1.5e22",
                           "0.0000000000000000000123", "100000000000000e-10"}) {
    EXPECT_TRUE(io::reads_alike(text)) << text;
  }
  for (const char* text : {"948.64950561523438", "1234567890123456", "1e23", "1e-23", "0.00000000000000000000123",
                           ".", "1e", "nan", "inf", "+-1", "1.5.2", "1e99999"}) {
    EXPECT_FALSE(io::reads_alike(text)) << text;
  }
}

// The parting the check reports is the first cell, row by row, where the
// whole dat reading and the whole tsv or csv reading of the same text
// differ: values apart by blanks (read as dat), commas (csv) or tabs (tsv).
TEST(FormatNotice, TheCellNamedIsTheFirstWhereBothWholeReadingsDiffer) {
  std::mt19937_64 random(2020);
  int parted = 0, agreed = 0;
  const struct {
    char separator;
    Format read, other;
  } layouts[] = {{' ', Format::dat, Format::tsv}, {',', Format::csv, Format::dat}, {'\t', Format::tsv, Format::dat}};
  for (int trial = 0; trial < 600; ++trial) {
    const auto& layout = layouts[trial % 3];
    const std::size_t n = 2 + random() % 6;
    std::string text;
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < n; ++c) {
        if (c > 0) text += layout.separator;
        text += random() % 4 ? text_near_a_middle(random) : "7";
      }
      text += "\n";
    }
    SCOPED_TRACE(text);
    io::InputText as_read("m.txt", text), as_other("m.txt", text), recognised("m.txt", text);
    const core::ProximityMatrix read = io::read_proximities<float>(as_read, layout.read, std::nullopt).matrix;
    const core::ProximityMatrix again = io::read_proximities<float>(as_other, layout.other, std::nullopt).matrix;
    std::optional<std::pair<std::size_t, std::size_t>> first;
    for (std::size_t r = 1; r <= n && !first; ++r) {
      for (std::size_t c = 1; c <= n && !first; ++c) {
        if (std::bit_cast<std::uint32_t>(read.at(r, c)) != std::bit_cast<std::uint32_t>(again.at(r, c))) first = {r, c};
      }
    }
    const io::FormatChoice choice = io::choose_format(recognised, std::nullopt);
    ASSERT_EQ(choice.format, layout.read);
    ASSERT_EQ(choice.also, layout.other);
    const std::optional<io::OtherReading> other =
        io::read_data_sets<float>(recognised, choice.format, std::nullopt, choice.also).front().other_reading;
    ASSERT_EQ(other.has_value(), first.has_value());
    if (!first) {
      ++agreed;
      continue;
    }
    ++parted;
    EXPECT_EQ(std::make_pair(other->row, other->column), *first);
  }
  EXPECT_GT(parted, 60);
  EXPECT_GT(agreed, 60);
}

}  // namespace
