#include "core/labels.h"

namespace core {

Labels thing_numbers(std::size_t count) {
  Labels labels(count + 1);
  for (std::size_t t = 1; t <= count; ++t) labels[t] = std::to_string(t);
  return labels;
}

}  // namespace core
