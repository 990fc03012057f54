#pragma once
// The character dendrogram: label rows that spell the thing numbers
// vertically in leaf order, then per merge a stem row of the lines still
// standing and a join row with the bar between the two groups' lines.

#include <cstdint>

#include "records/record_layer.h"
#include "records/word.h"

namespace dendrogram {

// Chart columns per thing: 4 up to 32 things, 3 up to 43, 2 up to 65, else 1.
int column_spacing(int count);

// The chart cell for one digit place of a thing number (3 hundreds,
// 2 tens, 1 units): a digit, or a blank for a leading zero.
records::Word label_digit(int thing, int place);

// The third stage of a run: reads SORTED.DAT, appends the chart to unit 7
// (OUTPUT.txt), tells the console, closes units 3 and 7.
void draw_dendrogram(records::RecordLayer& layer);

}  // namespace dendrogram
