#pragma once
// The merge loop exactly as the algorithm is written, for any N: full scans
// of the upper triangle at every step, and the absorbed group's row and
// column deleted at every merge, the rows and columns behind them moving
// up. The tests hold the core to it step by step, bit for bit, with cells
// of either precision: the average is evaluated in double and stored in
// the cells' precision, and in double the average of two equal cells is
// that value.

#include "core/merge_loop.h"

namespace literal {

template <class Value>
core::MergeRun run_merge_loop(const core::BasicProximityMatrix<Value>& matrix, core::DataKind kind,
                              core::Limits limits);

}  // namespace literal
