// The tournament of the rows that both engines choose their pair by: its
// winner is the last row holding the best value, whatever the order in
// which the rows' values changed, and its descent meets exactly the rows
// at the best value.

#include "core/row_tournament.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/proximity_order.h"

namespace core {
namespace {

// The row the scan would choose: the last of the best value.
template <class Order, class Value = typename Order::value_type>
std::size_t last_best_row(const std::vector<Value>& values) {
  std::size_t best = 0;
  for (std::size_t r = 1; r < values.size(); ++r) {
    if (!Order::better(values[best], values[r])) best = r;
  }
  return best;
}

struct TournamentCase {
  const char* name;
  std::size_t rows;
  int distinct;  // values drawn from so many: few make many ties
};

const TournamentCase tournament_cases[] = {
    {"one row", 1, 3},
    {"rows a power of two, many ties", 16, 2},
    {"rows padded up, many ties", 37, 3},
    {"rows padded up, few ties", 1000, 100000},
};

template <class Order>
void check_replays_and_descents(const TournamentCase& c) {
  using Value = typename Order::value_type;
  SCOPED_TRACE(c.name);
  std::mt19937 random(static_cast<unsigned>(c.rows));
  std::uniform_int_distribution<int> draw(0, c.distinct - 1);
  std::uniform_int_distribution<std::size_t> pick(0, c.rows - 1);
  std::vector<Value> values(c.rows);
  for (Value& value : values) value = static_cast<Value>(draw(random));
  RowTournament<Order> tournament(c.rows);
  tournament.replay_all([&](std::size_t r) { return r < c.rows ? values[r] : Order::worst; });
  std::vector<std::size_t> stack, met;
  for (int change = 0; change < 300; ++change) {
    const std::size_t row = pick(random);
    // Now and then a row leaves use, as an absorbed group does (row 0
    // stays, so that the best is a value of a row, not of the padding).
    values[row] = row != 0 && change % 7 == 0 ? Order::worst : static_cast<Value>(draw(random));
    tournament.replay_from(row, values[row]);
    const std::size_t expected = last_best_row<Order>(values);
    ASSERT_EQ(tournament.winner(), expected) << "after change " << change;
    ASSERT_EQ(tournament.winning_value(), values[expected]);
    // Every row at the best value is met, and no other.
    const Value best = values[expected];
    met.clear();
    tournament.for_each_row_at(best, stack, [&](std::size_t r) { met.push_back(r); });
    std::sort(met.begin(), met.end());
    std::vector<std::size_t> holding;
    for (std::size_t r = 0; r < c.rows; ++r) {
      if (values[r] == best) holding.push_back(r);
    }
    ASSERT_EQ(met, holding) << "after change " << change;
  }
}

TEST(RowTournament, TheWinnerIsTheLastRowOfTheBestValueAndTheDescentMeetsItsRows) {
  for (const TournamentCase& c : tournament_cases) {
    check_replays_and_descents<SmallestFirst<float>>(c);
    check_replays_and_descents<LargestFirst<double>>(c);
  }
}

}  // namespace
}  // namespace core
