#pragma once

namespace files {

// upgma's tables hold at most 100 things: its files' three-column fields
// and its chart are made for them.
inline constexpr int capacity = 100;

}  // namespace files
