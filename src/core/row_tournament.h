#pragma once
// The tournament of the rows that both engines choose their pair by: each
// row plays with its best value (or its bound, while it is stale), the
// better value wins a match and the later row a tie, so that the winner is
// the last row holding the best value of all, the row of the pair that the
// scan of the upper triangle would choose.
//
// Node 1 is the final, node i plays the winners of nodes 2i and 2i + 1,
// and the leaves are nodes leaves() + row. The rows are padded up to a
// power of two with rows at Order::worst, which win no match they can lose.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace core {

template <class Order>  // SmallestFirst or LargestFirst, of the cells' type
class RowTournament {
 public:
  using Value = typename Order::value_type;

  // A match: the row that won there and its value, so that a replay reads
  // only the other player of each match.
  struct Node {
    Value value;
    std::uint32_t row;
  };

  // `rows` rows, every one at Order::worst until played.
  explicit RowTournament(std::size_t rows, std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : leaves_(std::bit_ceil(rows == 0 ? std::size_t{1} : rows)), nodes_(2 * leaves_, memory) {
    replay_all([](std::size_t) { return Order::worst; });
  }

  std::size_t leaves() const { return leaves_; }
  // The winner of the final and its value.
  std::size_t winner() const { return nodes_[1].row; }
  Value winning_value() const { return nodes_[1].value; }

  // Only the value of `row` changed: a match that comes out as it was
  // leaves every match above it as it was.
  void replay_from(std::size_t row, Value value) {
    std::size_t node = leaves_ + row;
    Node player{value, static_cast<std::uint32_t>(row)};
    nodes_[node] = player;
    for (; node > 1; node /= 2) {
      const Node& other = nodes_[node ^ 1];
      // The right player, the later row, wins a tie.
      const bool other_wins =
          (node & 1) == 0 ? !Order::better(player.value, other.value) : Order::better(other.value, player.value);
      if (other_wins) player = other;
      Node& match = nodes_[node / 2];
      if (match.row == player.row && match.value == player.value) return;
      match = player;
    }
  }

  // Every row anew: row p plays with value_of(p), the padding at Order::worst.
  template <class ValueOf>
  void replay_all(const ValueOf& value_of) {
    for (std::size_t p = 0; p < leaves_; ++p) nodes_[leaves_ + p] = {value_of(p), static_cast<std::uint32_t>(p)};
    for (std::size_t node = leaves_ - 1; node >= 1; --node) {
      const Node &left = nodes_[2 * node], &right = nodes_[2 * node + 1];
      nodes_[node] = Order::better(left.value, right.value) ? left : right;
    }
  }

  // Calls visit(row) for every row that plays with `value`, going down
  // through the matches won at it: a match won at a worse value has no
  // row of it below. `visit` may replay its row (a stale row searched):
  // the matches it changes are those above the row, already passed.
  // `stack` is working storage.
  template <class Visit>
  void for_each_row_at(Value value, std::vector<std::size_t>& stack, const Visit& visit) {
    stack.assign(1, 1);
    while (!stack.empty()) {
      const std::size_t node = stack.back();
      stack.pop_back();
      if (nodes_[node].value != value) continue;
      if (node < leaves_) {
        stack.push_back(2 * node);
        stack.push_back(2 * node + 1);
      } else {
        visit(node - leaves_);
      }
    }
  }

 private:
  std::size_t leaves_;
  std::pmr::vector<Node> nodes_;
};

}  // namespace core
