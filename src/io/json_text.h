#pragma once
// Text as a JSON string that a page may hold inside a script element:
// whatever the bytes, no "</script" or "<!--" can end or bend the element,
// for every "<", ">" and "&" is written as an escape.

#include <string>
#include <string_view>

namespace io {

// The bytes as a quoted JSON string of UTF-8 text: a broken sequence
// becomes U+FFFD; quotes, backslashes, control characters, "<", ">", "&"
// and the line and paragraph separators U+2028, U+2029 are escaped.
std::string json_string(std::string_view bytes);

}  // namespace io
