// The text readers cut a large input into slices of whole lines that
// threads convert at once. Whatever the slices (down to a byte, so that a
// slice ends in every value, every quote and between every CR and LF) and
// however many threads, a reading gives the cells, the labels and the
// first fault (file:line:column) of one reading from start to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/observation_table.h"
#include "io/proximity_input.h"

namespace {

using io::Format;

// A reading as text: every cell's bits and every label with its place, or
// the error.
template <class Value>
std::string reading_of(const std::string& text, Format format, io::Slicing slicing) {
  io::InputText input("m.txt", text);
  try {
    const io::ProximityInput<Value> read = io::read_proximities<Value>(input, format, std::nullopt, slicing);
    std::string shown = std::to_string(read.count()) + " things:";
    for (std::size_t r = 1; r <= read.count(); ++r) {
      for (std::size_t c = 1; c <= read.count(); ++c) {
        char cell[32];
        std::snprintf(cell, sizeof cell, " %a", static_cast<double>(read.matrix.at(r, c)));
        shown += cell;
      }
    }
    if (read.labels) {
      for (std::size_t t = 1; t < read.labels->size(); ++t) shown += " [" + (*read.labels)[t] + "]";
    }
    return shown;
  } catch (const io::ReadError& error) {
    return error.what();
  }
}

io::Slicing sliced(std::size_t bytes, unsigned threads) {
  io::Slicing slicing;
  slicing.slice_bytes = bytes;
  slicing.threads = threads;
  return slicing;
}

// One slice on one thread.
const io::Slicing whole_text = sliced(std::size_t{1} << 30, 1);

struct SlicedCase {
  const char* what;
  Format format;
  std::string text;
};

const SlicedCase sliced_cases[] = {
    {"condensed, one value a line", Format::condensed, "0.5\n1.25\n2\n3.75e-1\n1e2\n6\n"},
    {"condensed, CR LF, blanks and empty lines", Format::condensed, "\xEF\xBB\xBF 1\t2\r\n\r\n3 4  5\r\n6\r\n"},
    {"condensed, a word in the last slice", Format::condensed, "1\n2\n3\n4\n5\nsix\n"},
    {"condensed, a lone CR in a value", Format::condensed, "1\n2\r3\n4\n5\n6\n"},
    {"condensed, a CR at the very end", Format::condensed, "1\n2\n3\n4\n5\n6\r"},
    {"condensed, a count that is no triangle", Format::condensed, "1\n2\n3\n4\n5\n6\n7\n"},
    {"condensed, NA", Format::condensed, "1\n2\nNA\n4\n5\nx\n"},
    {"condensed, no values", Format::condensed, " \n\r\n\n"},
    {"lower", Format::lower, "1\n2 3\r\n\n4 5 6\n"},
    {"lower-diagonal", Format::lower_diagonal, "0\n1 0\n2 3 0\n"},
    {"lower, a short line after a bad value", Format::lower, "1\n2 x\n4 5\n"},
    {"lower, a short line before a bad value", Format::lower, "1\n2\n4 y 6\n"},
    {"lower, one line", Format::lower_diagonal, "0\n"},
    {"csv of R", Format::csv,
     "\"\",\"a\",\"b\",\"c\"\r\n\"a\",0,1,2\r\n\"b\",1,0,3\r\n\"c\",2,3,0\r\n"},
    {"csv of pandas", Format::csv, ",a,b,c\na,0.0,1.5,2.25\nb,1.5,0.0,3e-1\nc,2.25,3e-1,0.0\n"},
    {"csv of numpy", Format::csv, "0,1,2\n1,0,3\n2,3,0\n"},
    {"csv, empty lines before the header", Format::csv, "\n\r\n,a,b\na,0,1\nb,1,0\n"},
    {"csv, numbered columns", Format::csv, "0,1,2\n0,1,2\n1,0,3\n2,3,0\n"},
    {"csv, names quoted across lines", Format::csv,
     "\"\",\"a\nb\",\"c\"\"d\",\"e\"\n\"a\nb\",0,1,2\n\"c\"\"d\",1,0,3\n\"e\",2,3,0\n"},
    {"csv, a corner quoted across lines", Format::csv, "\"x\r\ny\",\"a\",\"b\"\r\n\"a\",0,1\r\n\"b\",1,0\r\n"},
    {"csv, a quote never closed", Format::csv, "\"\",\"a\",\"b\"\n\"a\",0,1\n\"b,1,0\n"},
    {"csv, text after a closing quote", Format::csv, "\"\",\"a\",\"b\"\n\"a\",0,1\n\"b\"x,1,0\n"},
    {"csv, a short row then a bad value", Format::csv, ",a,b,c\na,0,1,2\nb,1,0\nc,2,z,0\n"},
    {"csv, a bad value then a short row", Format::csv, ",a,b,c\na,0,1,2\nb,1,z,3\nc,2,0\n"},
    {"csv, the first row short", Format::csv, ",a,b,c\na,0,1\nb,1,0,3\nc,2,3,0\n"},
    {"csv, a first line of another width", Format::csv, "0,1,2,9\n0,1,2\n1,0,3\n2,3,0\n"},
    {"csv, a bad value in the first line", Format::csv, "0,1,x\n1,0,3\n2,3,0\n"},
    {"csv, names that disagree", Format::csv, ",a,b,c\na,0,1,2\nc,1,0,3\nb,2,3,0\n"},
    {"csv, a row too many", Format::csv, ",a,b\na,0,1\nb,1,0\nc,2,3\n"},
    {"csv, an empty field", Format::csv, ",a,b,c\na,0,1,2\nb,1,0,\nc,2,3,0\n"},
    {"csv2 of R", Format::csv2, "\"\";\"a\";\"b\"\n\"a\";0;1,5\n\"b\";1,5;0\n"},
    {"csv2, a point", Format::csv2, "\"\";\"a\";\"b\"\n\"a\";0;1.5\n\"b\";1,5;0\n"},
    {"tsv of write.table", Format::tsv, "a\tb\tc\na\t0\t1\t2\nb\t1\t0\t3\n\"c \\\"x\\\"\"\t2\t3\t0\n"},
    {"tsv, blanks", Format::tsv, "  a  b\na  0 1\r\nb 1   0\n"},
    {"tsv, a word among the values", Format::tsv, "a\tb\tc\na\t0\t1\t2\nb\t1\t0\tfar\nc\t2\t3\t0\n"},
};

// Every slice size from one byte to the whole text, on one and on three
// threads, against one slice on one thread.
template <class Value>
void expect_every_slicing_reads_alike(const SlicedCase& c) {
  const std::string whole = reading_of<Value>(c.text, c.format, whole_text);
  for (std::size_t bytes = 1; bytes <= c.text.size(); ++bytes) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes a slice, " + std::to_string(threads) + " threads");
      EXPECT_EQ(reading_of<Value>(c.text, c.format, sliced(bytes, threads)), whole);
    }
  }
}

TEST(SlicedReading, EverySlicingGivesTheCellsAndTheFirstFaultOfOneSlice) {
  for (const SlicedCase& c : sliced_cases) {
    SCOPED_TRACE(c.what);
    expect_every_slicing_reads_alike<float>(c);
    expect_every_slicing_reads_alike<double>(c);
  }
}

// The one-slice readings above are those of the whole readers: a few of
// them spelt out, so that a fault of both would still show.
TEST(SlicedReading, OneSliceReadsAsTheFileSays) {
  const struct {
    std::string_view what;
    std::string reading;
  } expected[] = {
      {"condensed, a word in the last slice", "m.txt:6:1: 'six' is not a number"},
      {"condensed, a lone CR in a value", "m.txt:2:1: '2\\x0D3' is not a number"},
      {"lower, a short line before a bad value", "m.txt:2:1: the line holds 1 value: line 2 of a triangle holds 2"},
      {"csv, names quoted across lines", "m.txt:3:1: the label of thing 1, 'a\\x0Ab', holds a control character"},
      {"csv, a corner quoted across lines", "2 things: 0x0p+0 0x1p+0 0x1p+0 0x0p+0 [a] [b]"},
      {"csv, a quote never closed", "m.txt:3:1: a quote that is never closed"},
      {"csv, a short row then a bad value", "m.txt:3:1: the line holds 3 fields, line 2 holds 4"},
      {"csv, a bad value then a short row", "m.txt:3:5: 'z' is not a number"},
      {"csv, a first line of another width", "m.txt:1:1: the line holds 4 fields, line 2 holds 3"},
  };
  for (const auto& each : expected) {
    const auto c = std::find_if(std::begin(sliced_cases), std::end(sliced_cases),
                                [&](const SlicedCase& one) { return one.what == each.what; });
    ASSERT_NE(c, std::end(sliced_cases)) << each.what;
    SCOPED_TRACE(c->what);
    EXPECT_EQ(reading_of<float>(c->text, c->format, whole_text), each.reading);
  }
}

// Many slices on many threads, in batches one after another: a condensed
// matrix of 300 things whose values run over hundreds of slices.
TEST(SlicedReading, ALargeInputReadsAlikeInBatchesOfSlices) {
  std::string text;
  for (int k = 0; k < 300 * 299 / 2; ++k) text += std::to_string(k % 977) + "." + std::to_string(k % 13) + "\r\n";
  const std::string whole = reading_of<float>(text, Format::condensed, whole_text);
  ASSERT_EQ(whole.substr(0, 12), "300 things: ");
  for (const io::Slicing& slicing : {sliced(64, 4), sliced(1000, 7), sliced(4096, 2)}) {
    EXPECT_EQ(reading_of<float>(text, Format::condensed, slicing), whole);
  }
  text.replace(text.size() / 2, 1, "?");
  const std::string fault = reading_of<float>(text, Format::condensed, whole_text);
  EXPECT_NE(fault.find("is not a number"), std::string::npos);
  EXPECT_EQ(reading_of<float>(text, Format::condensed, sliced(100, 5)), fault);
}

}  // namespace

namespace {

// A table of observations as text, or its error.
std::string observations_of(const std::string& text, io::Slicing slicing) {
  io::InputText input("m.txt", text);
  try {
    const io::ObservationTable table = io::read_observation_table(input, std::nullopt, slicing);
    std::string shown = std::to_string(table.rows) + " x " + std::to_string(table.columns) + ":";
    for (const double value : table.values) {
      char cell[32];
      std::snprintf(cell, sizeof cell, " %a", value);
      shown += cell;
    }
    if (table.labels) {
      for (std::size_t t = 1; t < table.labels->size(); ++t) shown += " [" + (*table.labels)[t] + "]";
    }
    return shown;
  } catch (const io::ReadError& error) {
    return error.what();
  }
}

const char* const observation_texts[] = {
    ",x,y\na,1,2\nb,3.5,4\r\nc,5,6e-1\n",
    "\n\n\"\",\"x\"\r\n\"a\nb\",1\r\n\"c\",2\r\n",
    "x;y\n1,5;2\n3;4,25\n",
    "a b c\n1 2 3\n4 5 6\n",
    "x,y\n1,2\n3,4,5\n",
    "x,y\n1,2\nz,oops\n",
    "x,y\nq,2\n3,4\n",
    "x,y,z\n1,2\n",
    ",x\na,1\na,2\n",
    "x,y\n1,2\n\"3,4\n",
};

// The observations' reader splits its fields as the matrices' does, in
// slices: every slicing gives the table and the first fault of one slice.
TEST(SlicedReading, ObservationsReadAlikeInEverySlicing) {
  for (const char* text : observation_texts) {
    SCOPED_TRACE(text);
    const std::string whole = observations_of(text, whole_text);
    for (std::size_t bytes = 1; bytes <= std::string(text).size(); ++bytes) {
      EXPECT_EQ(observations_of(text, sliced(bytes, 3)), whole) << bytes << " bytes a slice";
    }
  }
}

}  // namespace
