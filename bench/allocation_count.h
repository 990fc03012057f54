#pragma once
// Every allocation of the benchmark process is counted, so that a benchmark
// can show how many a loop makes per pass. The replacement operators live
// in their own file, where no caller can be inlined into them.

#include <cstdint>

namespace bench {

std::uint64_t allocation_count();

}  // namespace bench
