#pragma once
// Units: small numbers bound to named files, and the console.

namespace records {

// The unit a statement names: a caller's number, or the console (standard
// input for reads, standard output for writes).
struct UnitId {
  bool console = true;
  int number = 0;
};
inline constexpr UnitId console{};
constexpr UnitId unit(int number) { return UnitId{false, number}; }

}  // namespace records
