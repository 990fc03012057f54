#pragma once
// The units of upgma's run. The clustering run connects 2, 3 and 7; the
// leaf ordering connects 2 and 3 again, to other files, and the chart 3;
// unit 7 stays connected from the clustering run to the end of the chart.

namespace cluster::units {

inline constexpr int history_output = 2;  // CLUM.DAT, written by the clustering run
inline constexpr int matrix = 3;          // MATRIX.DAT
inline constexpr int report = 7;          // OUTPUT.txt
inline constexpr int sorted_output = 2;   // SORTED.DAT, written by the leaf ordering
inline constexpr int history_input = 3;   // CLUM.DAT, read by the leaf ordering
inline constexpr int sorted_input = 3;    // SORTED.DAT, read by the chart

}  // namespace cluster::units
