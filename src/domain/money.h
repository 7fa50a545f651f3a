// Money in whole dinars: the bound on what may be stored, and arithmetic
// that never wraps. Pure; thread-safe.
//
// Every amount the API takes (price, deposit, part cost, payment, paid,
// cost) must lie within ±kMaxAmount, and so must what a change leaves as a
// repair's total paid and its cost totals; anything else is refused with
// kInvalidAmount and nothing is stored. Within that bound no sum over any
// realistic number of repairs comes near 64 bits (10^6 repairs of 10^12 DA
// is 10^18 < 9.2 × 10^18).
//
// Records stored before the bound existed may hold anything 64 bits hold.
// Changes compute with the checked operations (a result that does not fit
// is a refusal); read-side figures and totals use the saturating ones, so
// such a record still loads and shows, and a total that would pass a 64-bit
// limit stays at that limit instead of turning to the other sign.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace norvane::domain {

inline constexpr std::int64_t kMaxAmount = 1'000'000'000'000;  // 10^12 DA
inline constexpr const char* kInvalidAmount = "INVALID_AMOUNT";

constexpr bool amountInRange(std::int64_t x) { return x >= -kMaxAmount && x <= kMaxAmount; }
// An optional amount (a price) is in range when absent.
constexpr bool amountInRange(const std::optional<std::int64_t>& x) { return !x || amountInRange(*x); }

// a + b and a − b, or nullopt when the exact result does not fit 64 bits.
constexpr std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}
constexpr std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// Adds amounts exactly, in any order: value() is nullopt only when the
// whole sum does not fit 64 bits, whatever the sums along the way.
class ExactSum {
 public:
  constexpr void add(std::int64_t x) { sum_ += x; }  // 2^64 terms of 2^63 stay below 2^127
  constexpr std::optional<std::int64_t> value() const {
    if (sum_ > std::numeric_limits<std::int64_t>::max() || sum_ < std::numeric_limits<std::int64_t>::min())
      return std::nullopt;
    return static_cast<std::int64_t>(sum_);
  }

 private:
  __int128 sum_ = 0;
};

// a + b and a − b, held at the 64-bit limit they would pass.
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
constexpr std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace norvane::domain
