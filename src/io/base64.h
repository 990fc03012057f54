#pragma once
// Bytes as base64 text (RFC 4648, with padding), as a page's script reads
// them back with atob.

#include <span>
#include <string>

namespace io {

std::string base64_text(std::span<const unsigned char> bytes);

}  // namespace io
