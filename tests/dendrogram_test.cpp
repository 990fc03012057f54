#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "upgma/dendrogram/chart.h"

namespace dendrogram {
namespace {

// The largest spacing of 1 to 4 at which N things fit the 130 cell fields
// of a label row.
TEST(DendrogramChart, ColumnSpacingIsTheWidestThatFits) {
  const std::pair<int, int> band_limits[] = {{2, 4},  {32, 4}, {33, 3}, {42, 3}, {43, 3}, {44, 2},
                                             {63, 2}, {64, 2}, {65, 2}, {66, 1}, {100, 1}};
  for (auto [n, spacing] : band_limits) EXPECT_EQ(column_spacing(n), spacing) << n;
  for (int n = 2; n <= 100; ++n) {
    int widest = 1;
    for (int s = 2; s <= 4; ++s) {
      if (s * n <= 130) widest = s;
    }
    EXPECT_EQ(column_spacing(n), widest) << n;
  }
}

// The three digit places spell the number right-justified in three
// columns, blanks for leading zeros.
TEST(DendrogramChart, LabelDigitsSpellTheThingNumber) {
  for (int thing = 1; thing <= 100; ++thing) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", thing);
    for (int place = 3; place >= 1; --place) {
      const char expected[] = {text[3 - place], ' ', ' ', ' '};
      EXPECT_EQ(label_digit(thing, place).view(), std::string_view(expected, 4))
          << "thing " << thing << " place " << place;
    }
  }
}

}  // namespace
}  // namespace dendrogram
