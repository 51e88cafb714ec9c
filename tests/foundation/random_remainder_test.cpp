#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "foundation/RandomRemainder.h"
#include "support/EndsWithin.h"

namespace {

using vellamora::test::EndsWithin;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(RandomRemainderTest, ByOneGivesTheValueItself) {
  for (std::int64_t a : {std::int64_t{0}, std::int64_t{5}, std::int64_t{-7}, kMax, kMin})
    EXPECT_EQ(RandomRemainder(a, 1), a) << a;
}

TEST(RandomRemainderTest, ByZeroOrLessGivesNothing) {
  for (std::int64_t b : {std::int64_t{0}, std::int64_t{-1}, kMin}) EXPECT_EQ(RandomRemainder(3, b), std::nullopt) << b;
}

TEST(RandomRemainderTest, InputsThatCanEndGiveAValueNotAboveZero) {
  // By 2 the inner remainder is the draw itself, 0 or 1.
  const std::optional<std::int64_t> zero = RandomRemainder(0, 2);
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(*zero == 0 || *zero == -1) << *zero;
  EXPECT_EQ(RandomRemainder(1, 2), 0);  // ends once the draw is 1
  // The same inputs seed the same draws.
  EXPECT_EQ(RandomRemainder(0, 2), zero);
  // By 3 the inner remainder by 2 is 0 or -1, or nothing for a draw of 2.
  const std::optional<std::int64_t> nested = RandomRemainder(-5, 3);
  ASSERT_TRUE(nested.has_value());
  EXPECT_TRUE(*nested == -5 || *nested == -4) << *nested;
  EXPECT_EQ(RandomRemainder(-5, 3), nested);
}

TEST(RandomRemainderTest, InputsThatWouldNeverEndGiveNothingPromptly) {
  EndsWithin(std::chrono::seconds(30), [] {
    struct Case {
      std::int64_t a, b;
    };
    // Every try of 1000 by 5 stays above 0; the others nest deep or overflow.
    for (Case c : {Case{1000, 5}, Case{2, 2}, Case{kMax, kMax}, Case{0, 1'000'000}, Case{kMin, 3}, Case{kMax, 2}}) {
      const std::optional<std::int64_t> value = RandomRemainder(c.a, c.b);
      if (value) {
        EXPECT_LE(*value, 0) << c.a << " by " << c.b;
      }
    }
    EXPECT_EQ(RandomRemainder(1000, 5), std::nullopt);
    EXPECT_EQ(RandomRemainder(2, 2), std::nullopt);
  });
}

}  // namespace
