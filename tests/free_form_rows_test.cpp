// The free-form row reader of the front ends against the record layer's
// free-form read statement: the same text gives the same bits in every
// cell, and a reading that stops stops at the same place for the same
// reason. A last line without its line end is read as the statement reads
// it with one, where the statement itself finds the end of the file.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "records/failure_codes.h"
#include "records/free_form_rows.h"
#include "records/records.h"
#include "support/harness.h"

namespace records {
namespace {

constexpr float untouched = -777.0f;

// Rows of `width` values, one statement each, as upgma reads its matrix;
// the cells' bits, then the stopping code and place when a row fails.
struct Reading {
  std::vector<std::uint32_t> bits;
  int code = 0;
  InputPlace place;
};

void expect_same(const Reading& layer, const Reading& rows, const std::string& text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(layer.bits, rows.bits);
  EXPECT_EQ(layer.code, rows.code);
  EXPECT_EQ(layer.place.line, rows.place.line);
  EXPECT_EQ(layer.place.column, rows.place.column);
  EXPECT_EQ(layer.place.value, rows.place.value);
  EXPECT_EQ(layer.place.unended_line, rows.place.unended_line);
}

Reading by_read_statements(const std::string& text, int rows, int width) {
  harness::ScratchFolder folder;
  folder.write("MATRIX.DAT", text);
  harness::Session session;
  Reading reading;
  std::vector<float> cells(static_cast<std::size_t>(rows * width), untouched);
  try {
    session.layer.open_unit_for_reading(3, "MATRIX.DAT");
    for (int row = 0; row < rows; ++row) {
      session.layer.begin_read(unit(3), nullptr);
      for (int i = 0; i < width; ++i) session.layer.read_item(cells[static_cast<std::size_t>(row * width + i)]);
      session.layer.end_read();
    }
  } catch (const StatementFailed&) {
    reading.code = session.layer.failure()->code;
    reading.place = session.layer.failure()->input.value_or(InputPlace{});
  }
  for (float cell : cells) reading.bits.push_back(std::bit_cast<std::uint32_t>(cell));
  return reading;
}

Reading by_free_form_rows(const std::string& text, int rows, int width) {
  FreeFormRows reader(text);
  Reading reading;
  std::vector<float> cells(static_cast<std::size_t>(rows * width), untouched);
  try {
    for (int row = 0; row < rows; ++row) {
      reader.begin_row();
      for (int i = 0; i < width; ++i) reader.read_value(cells[static_cast<std::size_t>(row * width + i)]);
    }
  } catch (const FreeFormRows::Error& error) {
    reading.code = error.code;
    reading.place = error.place;
  }
  for (float cell : cells) reading.bits.push_back(std::bit_cast<std::uint32_t>(cell));
  return reading;
}

struct RowsCase {
  const char* text;
  int rows;
  int width;
};

TEST(FreeFormRows, SameCellsAndStopsAsTheReadStatement) {
  const RowsCase cases[] = {
      {"0 1.5 2\n1.5 0 3\n2 3 0\n", 3, 3},
      // A repeat count, then a comma across the record end: a null value
      // only if the comma does not complete the separator.
      {"2*5\n,7\n8 9 1\n", 2, 3},
      {"1,,3\n4 , 5,6\n", 2, 3},
      {"1 /\n4 5 6\n", 2, 3},
      {"3*\n1 2 3\n", 2, 3},
      // A row running on over lines, and values after the last ignored.
      {"1\n2\n3 99\n4 5 6\n", 2, 3},
      {"1\t2\t3\r\n4,\t5 6\r\n", 2, 3},
      {"\xEF\xBB\xBF" "1 2\n3 4\n", 2, 2},
      // Decimals near the middle of two floats, and the edges of float.
      {"0.1 0.30000001192092896 3.4028235e38 1.4e-45 16777217\n", 1, 5},
      {"1 2\n3 x 4\n", 2, 3},
      {"1 2\n\t\t7q 8\n", 2, 2},
      {"1 2 3\n4 5\n", 2, 3},
      {"1 2 3\n4 5", 2, 3},
      {"1 2 3\n4 5 6", 2, 3},
      {"1 2\r\n3 4\r", 2, 2},
      {"\xEF\xBB\xBF", 1, 1},
      {"", 1, 1},
  };
  for (const RowsCase& c : cases) {
    std::string ended = c.text;
    if (!ended.empty() && !ended.ends_with('\n')) ended += '\n';
    expect_same(by_read_statements(ended, c.rows, c.width), by_free_form_rows(c.text, c.rows, c.width), c.text);
  }
}

TEST(FreeFormRows, TheReadStatementFindsTheEndOfTheFileInALastLineWithoutItsLineEnd) {
  const Reading layer = by_read_statements("1 2\n3 4", 2, 2);
  EXPECT_EQ(layer.code, read_past_end_of_file);
  EXPECT_TRUE(layer.place.unended_line);
  const Reading rows = by_free_form_rows("1 2\n3 4", 2, 2);
  EXPECT_EQ(rows.code, 0);
  EXPECT_EQ(rows.bits.back(), std::bit_cast<std::uint32_t>(4.0f));
}

TEST(FreeFormRows, DoublesAreTheLayersDoubleConversion) {
  const std::string text = "0.1 2*0.30000000000000004\n1e-320,\n";
  FreeFormRows reader(text);
  reader.begin_row();
  double cells[4] = {-1, -1, -1, -1};
  for (double& cell : cells) reader.read_value(cell);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(cells[0]), std::bit_cast<std::uint64_t>(0.1));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(cells[1]), std::bit_cast<std::uint64_t>(0.30000000000000004));
  EXPECT_EQ(cells[2], cells[1]);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(cells[3]), std::bit_cast<std::uint64_t>(1e-320));
}

}  // namespace
}  // namespace records
