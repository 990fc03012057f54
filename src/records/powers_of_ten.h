#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/powers_of_ten.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: ten to the power n for n from 0 to 19, every
// power of ten that an unsigned 64-bit integer holds. The output editors
// count and cut decimal digits with it; the input conversions scale by it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace records {

inline constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
  std::array<std::uint64_t, 20> powers{};
  powers[0] = 1;
  for (std::size_t n = 1; n < powers.size(); ++n) powers[n] = powers[n - 1] * 10;
  return powers;
}();

}  // namespace records
