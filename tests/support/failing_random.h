// A random source that fails on demand, in place of the system's for as
// long as the guard lives: `draws` calls succeed, then every call fails.
// The successful draws give distinct bytes, so identifiers stay unique.
// One guard at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "crypto/primitives.h"

namespace norvane::testing {

class FailingRandom {
 public:
  explicit FailingRandom(int draws) {
    left().store(draws);
    crypto::setRandomSourceForTesting(&source);
  }
  ~FailingRandom() { crypto::setRandomSourceForTesting(nullptr); }
  FailingRandom(const FailingRandom&) = delete;
  FailingRandom& operator=(const FailingRandom&) = delete;

 private:
  static std::atomic<int>& left() {
    static std::atomic<int> n{0};
    return n;
  }
  static bool source(std::span<std::uint8_t> out) {
    if (left().fetch_sub(1) <= 0) return false;
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t n = counter.fetch_add(1) + 1;
    for (std::uint8_t& b : out) {
      b = static_cast<std::uint8_t>(n);
      n = (n >> 8) | (n << 56);
    }
    return true;
  }
};

}  // namespace norvane::testing
