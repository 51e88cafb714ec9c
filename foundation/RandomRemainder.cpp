#include "foundation/RandomRemainder.h"

#include <random>

namespace {

// Tries per level, nesting depth and generator draws over the whole call:
// together they keep the call short and its stack shallow for any input.
constexpr int kTriesPerLevel = 64;
constexpr std::int64_t kMaxDepth = 512;
constexpr std::int64_t kMaxDraws = 100000;

std::optional<std::int64_t> Remainder(std::int64_t a, std::int64_t b, std::int64_t depth, std::int64_t& draws) {
  if (b == 1) return a;
  if (b < 1 || depth >= kMaxDepth) return std::nullopt;
  std::mt19937_64 generator(static_cast<std::uint64_t>(a));
  for (int attempt = 0; attempt < kTriesPerLevel; ++attempt) {
    if (++draws > kMaxDraws) return std::nullopt;
    const auto drawn = static_cast<std::int64_t>(generator() % static_cast<std::uint64_t>(b));
    const std::optional<std::int64_t> inner = Remainder(drawn, b - 1, depth + 1, draws);
    if (!inner) {
      if (draws > kMaxDraws) return std::nullopt;
      continue;
    }
    // Both sides are within the 64-bit range only while a - inner does not overflow.
    std::int64_t result;
    if (__builtin_sub_overflow(a, *inner, &result)) continue;
    if (result <= 0) return result;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> RandomRemainder(std::int64_t a, std::int64_t b) {
  std::int64_t draws = 0;
  return Remainder(a, b, 0, draws);
}
