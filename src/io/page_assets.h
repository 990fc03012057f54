#pragma once
// The script and the styles of the dendrogram page, as src/page/ holds them.

#include <string_view>

namespace io {

std::string_view page_script();
std::string_view page_styles();

}  // namespace io
