/*
 * Hashes seed, scale and replicate into a key, then hashes that key plus a growing counter for
 * each number and scales it to a feature index. The counter is the only state that changes between
 * draws.
 */
#include "core/feature_draws.h"

namespace core {
namespace {

constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15u;

// The full product of two 64-bit numbers (GCC's and Clang's own type).
__extension__ using Product = unsigned __int128;

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace

FeatureStream::FeatureStream(std::uint64_t seed, std::size_t scale, std::uint64_t replicate)
    : key_(mix(mix(seed + golden_gamma * (static_cast<std::uint64_t>(scale) + 1)) + replicate)) {}

std::uint64_t FeatureStream::next() { return mix(key_ + ++drawn_ * golden_gamma); }

std::size_t FeatureStream::feature_below(std::size_t count) {
  const auto bound = static_cast<std::uint64_t>(count);
  Product product = static_cast<Product>(next()) * bound;
  auto low = static_cast<std::uint64_t>(product);
  if (low < bound) {
    // Unsigned wraparound gives 2^64 - bound, which has the same remainder. For bound 3 that is 1,
    // so only low == 0 is redrawn; a low of at least bound skips this division.
    const std::uint64_t threshold = (0 - bound) % bound;  // 2^64 mod bound
    while (low < threshold) {
      product = static_cast<Product>(next()) * bound;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::size_t>(product >> 64);
}

void draw_features(std::uint64_t seed, std::size_t scale, std::uint64_t replicate, std::size_t count,
                   std::span<std::size_t> features) {
  FeatureStream stream(seed, scale, replicate);
  // Filled in order from a fresh stream, so a shorter span gets the first draws of a longer one.
  for (std::size_t& feature : features) feature = stream.feature_below(count);
}

}  // namespace core
