#pragma once

#include "core/data_kind.h"
#include "records/word.h"

namespace cluster {

// The data kind of the answer as the clustering run holds it: its first
// three characters and a blank.
inline core::DataKind data_kind_of(records::Word answer) { return core::data_kind_of(answer.view()); }

}  // namespace cluster
