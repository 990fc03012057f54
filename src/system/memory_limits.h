#pragma once
// The memory the system gives this process: the machine's, and the limit
// on its address space (ulimit -v, a batch system's memory limit), which
// the readers weigh what they keep and the threads they start against.

#include <cstdint>
#include <optional>

namespace os {

// The machine's memory in bytes; none when the system does not tell.
std::optional<std::uint64_t> physical_memory();

// The limit on this process's address space in bytes; none when it has
// none.
std::optional<std::uint64_t> address_space_limit();

}  // namespace os
