#pragma once

#include "cluster/agglomeration.h"
#include "records/word.h"

namespace cluster {

// Dissimilarity data when the answer begins with exactly "DIS" or "dis";
// every other answer means similarity data.
inline DataKind data_kind_of(records::Word answer) {
  std::string_view first_three = answer.view().substr(0, 3);
  return first_three == "DIS" || first_three == "dis" ? DataKind::dissimilarity : DataKind::similarity;
}

}  // namespace cluster
