/*
 * Checks 64-bit money arithmetic at its edges: the range test for one amount, checked operations
 * that give no value on overflow, saturating ones that stop at the nearer limit, and a sum that is
 * exact whatever the order of its terms. The tests are tables of cases and share no state.
 */
#include "domain/money.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace norvane::domain {
namespace {

constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
// The limits are not symmetric: -kTop is kBottom + 1, and kBottom has no positive counterpart.
constexpr std::int64_t kBottom = std::numeric_limits<std::int64_t>::min();

TEST(Money, Bound) {
  const std::pair<std::int64_t, bool> cases[] = {
      {0, true},      {kMaxAmount, true}, {-kMaxAmount, true}, {kMaxAmount + 1, false}, {-kMaxAmount - 1, false},
      {kTop, false},  {kBottom, false},
  };
  for (const auto& [x, in] : cases) EXPECT_EQ(amountInRange(x), in) << x;
  EXPECT_TRUE(amountInRange(std::optional<std::int64_t>{})) << "no price";
  EXPECT_FALSE(amountInRange(std::optional<std::int64_t>{kMaxAmount + 1}));
}

TEST(Money, CheckedAndSaturating) {
  struct Case {
    std::int64_t a, b;
    std::optional<std::int64_t> sum, difference;
    // What the saturating functions return: the exact result where it fits, otherwise the limit it
    // ran past.
    std::int64_t heldSum, heldDifference;
  };
  // Subtracting kBottom shows the asymmetry: 0 - kBottom is 2^63, one too many, while -1 - kBottom
  // is exactly kTop.
  const Case cases[] = {
      {2, 3, 5, -1, 5, -1},
      {kTop, 0, kTop, kTop, kTop, kTop},
      {kTop, 1, std::nullopt, kTop - 1, kTop, kTop - 1},
      {kTop, -1, kTop - 1, std::nullopt, kTop - 1, kTop},
      {kBottom, -1, std::nullopt, kBottom + 1, kBottom, kBottom + 1},
      {kBottom, 1, kBottom + 1, std::nullopt, kBottom + 1, kBottom},
      {0, kBottom, kBottom, std::nullopt, kBottom, kTop},
      {-1, kBottom, std::nullopt, kTop, kBottom, kTop},
      {kTop, kTop, std::nullopt, 0, kTop, 0},
      {kBottom, kBottom, std::nullopt, 0, kBottom, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkedAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(checkedSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    EXPECT_EQ(saturatingAdd(c.a, c.b), c.heldSum) << c.a << " + " << c.b;
    EXPECT_EQ(saturatingSub(c.a, c.b), c.heldDifference) << c.a << " - " << c.b;
  }
}

TEST(Money, ExactSumIgnoresTheOrder) {
  // Only the final total has to fit. Two kBottom make -2^64, two kTop bring that to -2, and 1 more
  // gives -1.
  const std::pair<std::vector<std::int64_t>, std::optional<std::int64_t>> cases[] = {
      {{}, 0},
      {{kMaxAmount, -1, 1}, kMaxAmount},
      {{kTop, kTop, -kTop}, kTop},
      {{-kTop, kTop, kTop}, kTop},
      {{kTop, 1}, std::nullopt},
      {{kBottom, -1}, std::nullopt},
      {{kBottom, kBottom, kTop, kTop, 1}, -1},
      {{kTop, 2}, std::nullopt},
  };
  for (const auto& [terms, want] : cases) {
    ExactSum sum;
    for (std::int64_t x : terms) sum.add(x);
    EXPECT_EQ(sum.value(), want) << ::testing::PrintToString(terms);
  }
}

}  // namespace
}  // namespace norvane::domain
