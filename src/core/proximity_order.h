#pragma once
// The order of the proximities of a data kind, for every engine: the
// nearer value is the better one. The comparisons are those the searches
// need (false where a NaN takes part), of single cells and of lanes, and
// the two ends of the scale; for cells of type `Value`.

#include <limits>

#include "core/cell_lanes.h"

namespace core {

template <class Value>
struct SmallestFirst {  // dissimilarities
  using value_type = Value;
  static bool better(Value a, Value b) { return a < b; }
  static MaskLanes<Value> better(ValueLanes<Value> a, ValueLanes<Value> b) { return a < b; }
  static MaskLanes<Value> at_least_as_good(ValueLanes<Value> a, ValueLanes<Value> b) { return a <= b; }
  static constexpr Value worst = std::numeric_limits<Value>::infinity();
  static constexpr Value unbeatable = -std::numeric_limits<Value>::infinity();
};
template <class Value>
struct LargestFirst {  // similarities
  using value_type = Value;
  static bool better(Value a, Value b) { return a > b; }
  static MaskLanes<Value> better(ValueLanes<Value> a, ValueLanes<Value> b) { return a > b; }
  static MaskLanes<Value> at_least_as_good(ValueLanes<Value> a, ValueLanes<Value> b) { return a >= b; }
  static constexpr Value worst = -std::numeric_limits<Value>::infinity();
  static constexpr Value unbeatable = std::numeric_limits<Value>::infinity();
};

}  // namespace core
