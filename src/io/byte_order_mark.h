#pragma once
// The UTF-8 byte order mark, which some writers put before a text's first
// line; every reader passes over it.

#include <string_view>

namespace io {

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace io
