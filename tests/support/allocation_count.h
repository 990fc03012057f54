#pragma once
// Every allocation of the process is counted, so that a benchmark can show
// how many a loop makes per pass and a test how much memory a run asked for.
// The replacement operators live in their own file, where no caller can be
// inlined into them; the counts are safe to read from any thread.

#include <cstdint>

namespace allocations {

// Allocations made so far, and the bytes they asked for.
std::uint64_t count();
std::uint64_t bytes();

}  // namespace allocations
