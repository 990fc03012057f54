#pragma once
// The entry of a group's list in the sparse loop: each group keeps the
// groups it shares at least one given pair with, one entry each.

#include <cstdint>

namespace core {

// A group pair that holds at least one given pair, seen from one of its
// groups: the other group, whether every pair of things between the two
// was given, where the same pair stands in the other group's list (its
// twin), and the value the dense loop holds for it. An entry whose pair
// left use stays in its list, gone, until the list is made anew, so that
// no other entry moves. In lists laid out again for an input that gives a
// pair twice, `twin` holds the pair's place in the input until the lists
// are tidied.
template <class Value>
struct Neighbour {
  std::uint32_t tagged;  // the other group's position in the low 31 bits; the top bit: all pairs given
  std::uint32_t twin;
  Value value;

  static constexpr std::uint32_t all_given = std::uint32_t{1} << 31;
  static constexpr std::uint32_t gone_tag = all_given - 1;  // no group stands there (at most 2^29)
  std::uint32_t group() const { return tagged & ~all_given; }
  bool complete() const { return (tagged & all_given) != 0; }
  bool gone() const { return tagged == gone_tag; }
  static std::uint32_t tag(std::uint32_t group, bool complete) { return group | (complete ? all_given : 0); }
};

}  // namespace core
