#pragma once
// The features a bootstrap replicate draws, with replacement, from a
// stream of random numbers that depends on nothing but the seed, the
// replicate's scale and its number: the same replicate draws the same
// features on any thread, in any process, on any machine.
//
// The stream is counter-based: its k-th 64-bit number is SplitMix64's
// finaliser applied to key + (k + 1) * 0x9e3779b97f4a7c15, where the key
// of replicate i (from 0) of scale s (from 0, in the order of the scales)
// is mix(mix(seed + 0x9e3779b97f4a7c15 * (s + 1)) + i), mix being that
// finaliser. A feature is drawn from a number x as the high 64 bits of
// x * m (m features), the low bits telling the few numbers that would make
// some features likelier, which are passed over (Lemire's method).

#include <cstddef>
#include <cstdint>
#include <span>

namespace core {

class FeatureStream {
 public:
  FeatureStream(std::uint64_t seed, std::size_t scale, std::uint64_t replicate);

  std::uint64_t next();
  // A feature from 0 to count - 1 (count >= 1), each as likely.
  std::size_t feature_below(std::size_t count);

 private:
  std::uint64_t key_;
  std::uint64_t drawn_ = 0;
};

// Fills `features` with the draws of replicate `replicate` of scale
// `scale` from `count` features.
void draw_features(std::uint64_t seed, std::size_t scale, std::uint64_t replicate, std::size_t count,
                   std::span<std::size_t> features);

}  // namespace core
