// A pairs file of several slices, read by several threads in rounds of
// slices: the things are numbered in the order in which their names first
// appear in the file, whichever slice and round they first appear in, and
// the pairs and their lines are those of the file.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "io/pairs_file.h"
#include "io/read_error.h"
#include "support/harness.h"

namespace {

struct ExpectedFile {
  std::string text;
  std::vector<std::string> names;  // by thing, from 1; entry 0 unused
  std::vector<core::ThingPair<float>> pairs;
  std::vector<std::size_t> lines;  // of each pair
};

// About 26 MiB, four slices of the reader: new names all through the file,
// names first met as the second of a pair, names met again in every slice,
// and empty lines now and then.
ExpectedFile file_of_many_slices() {
  ExpectedFile file;
  file.names.emplace_back();
  std::map<std::string, std::int32_t> number;
  auto thing = [&](const std::string& name) {
    const auto [at, added] = number.emplace(name, static_cast<std::int32_t>(file.names.size()));
    if (added) file.names.push_back(name);
    return at->second;
  };
  std::mt19937 random(25);
  std::size_t line = 0;
  for (std::size_t i = 0; file.text.size() < (std::size_t{26} << 20); ++i) {
    ++line;
    if (i % 5000 == 4999) {
      file.text += "\n";
      continue;
    }
    const std::string first = "seq" + std::to_string(i / 3);
    const std::string second = "seq" + std::to_string(std::uniform_int_distribution<std::size_t>(0, i / 2 + 10)(random));
    const float value = static_cast<float>(i % 1000) / 1000.0f;
    file.text += first + (i % 2 == 0 ? " " : "\t") + second + " " + std::to_string(value).substr(0, 5) + "\n";
    const std::int32_t a = thing(first), b = thing(second);
    file.pairs.push_back({a, b, value});
    file.lines.push_back(line);
  }
  return file;
}

TEST(PairsFileSlices, EveryNumberOfThreadsNumbersTheThingsInTheOrderOfTheFile) {
  const ExpectedFile expected = file_of_many_slices();
  const harness::ScratchFolder scratch;
  scratch.write("many.dist", expected.text);
  for (const unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    const io::PairsFile<float> file = io::read_pairs_file<float>((scratch.path() / "many.dist").string(), {}, threads);
    ASSERT_EQ(file.names, expected.names);
    ASSERT_EQ(file.pairs.size(), expected.pairs.size());
    for (std::size_t p = 0; p < expected.pairs.size(); ++p) {
      const core::ThingPair<float>& pair = file.pairs[p];
      ASSERT_EQ(pair.first, expected.pairs[p].first) << "pair " << p;
      ASSERT_EQ(pair.second, expected.pairs[p].second) << "pair " << p;
      ASSERT_EQ(pair.value, expected.pairs[p].value) << "pair " << p;
      ASSERT_EQ(file.line_of_pair(p), expected.lines[p]) << "pair " << p;
    }
  }
}

// A first line of two names and a word is a header, skipped; any other
// line, the first too when its third field is begun as a number, is a pair
// or refused on its own line.
struct HeaderCase {
  const char* name;
  const char* text;
  std::vector<std::string> names;       // entry 0 unused; empty when refused
  std::vector<std::size_t> lines;       // of each pair
  const char* refusal;                  // the message after "p.dist:", or null
};

const HeaderCase header_cases[] = {
    {"header with blanks", "seq1 seq2 dist\na b 0.1\nb c 0.2\n", {"", "a", "b", "c"}, {2, 3}, nullptr},
    {"header with tabs and CRLF", "from\tto\tdistance\r\na\tb\t0.1\r\n\nb\tc\t0.2\r\n", {"", "a", "b", "c"}, {2, 4}, nullptr},
    {"no header", "a b 0.1\nb c 0.2\n", {"", "a", "b", "c"}, {1, 2}, nullptr},
    {"header alone", "seq1 seq2 dist", {""}, {}, nullptr},
    {"a word on a later line", "seq1 seq2 dist\na b 0.1\nb c dist\n", {}, {}, "3:5: 'dist' is not a finite number"},
    {"a second header", "a b dist\nseq1 seq2 dist\n", {}, {}, "2:11: 'dist' is not a finite number"},
    {"a value with a tail first", "a b 0.1x\nb c 0.2\n", {}, {}, "1:5: '0.1x' is not a finite number"},
    {"a header of four fields", "seq1 seq2 dist extra\na b 0.1\n", {}, {},
     "1: a line of a pairs file holds two names and a value, this one 4 fields"},
};

TEST(PairsFileHeader, AFirstLineOfTwoNamesAndAWordIsSkipped) {
  const harness::ScratchFolder scratch;
  for (const HeaderCase& c : header_cases) {
    SCOPED_TRACE(c.name);
    scratch.write("p.dist", c.text);
    const std::string path = (scratch.path() / "p.dist").string();
    if (c.refusal != nullptr) {
      try {
        io::read_pairs_file<double>(path, {}, 1);
        ADD_FAILURE() << "read without refusal";
      } catch (const io::ReadError& error) {
        EXPECT_EQ(std::string(error.what()), path + ":" + c.refusal);
      }
      continue;
    }
    const io::PairsFile<double> file = io::read_pairs_file<double>(path, {}, 1);
    EXPECT_EQ(file.names, c.names);
    ASSERT_EQ(file.pairs.size(), c.lines.size());
    for (std::size_t p = 0; p < c.lines.size(); ++p) EXPECT_EQ(file.line_of_pair(p), c.lines[p]) << "pair " << p;
  }
}

}  // namespace
