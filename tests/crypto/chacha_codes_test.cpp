// The two ChaCha12 codes: the 8-block AVX2 code runs exactly where the
// processor and OS allow it, and gives the 4-block baseline's bytes for the
// same inputs, on both 32-byte stack phases (Windows aligns the stack to 16
// bytes only, so an aligned 32-byte spill would fault on one of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "crypto/adiantum.h"
#include "crypto/chacha.h"
#include "crypto/chacha_avx2.h"
#include "crypto/cpu_features.h"
#include "crypto/primitives.h"
#include "support/chacha_codes.h"

namespace norvane::crypto {
namespace {

using testing::BaselineForced;

// Fixed pseudo-random bytes (splitmix64), so failures reproduce.
Bytes pattern(std::size_t n, std::uint64_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    std::uint64_t z = (seed += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    b = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
  return out;
}

// Runs `xorInto(data)` over a copy of `buffer`, on the code chosen or on the
// forced baseline.
Bytes run(const Bytes& buffer, bool baseline, const std::function<void(std::uint8_t*)>& xorInto) {
  Bytes out = buffer;
  if (baseline) {
    const BaselineForced forced;
    xorInto(out.data());
  } else {
    xorInto(out.data());
  }
  return out;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(ChaCha12Codes, Avx2DetectionAgreesWithTheCompilerRuntime) {
  __builtin_cpu_init();
  EXPECT_EQ(processorRunsAvx2(), __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(ChaCha12Codes, WideCodeRunsWhereTheProcessorAllowsIt) {
#if defined(__x86_64__)
  EXPECT_TRUE(kChaCha12Avx2Built) << "every x86-64 build compiles the AVX2 code";
#endif
  EXPECT_EQ(chacha12UsesAvx2(), kChaCha12Avx2Built && processorRunsAvx2());
  std::printf("ChaCha12 runs the %s code here\n",
              chacha12UsesAvx2() ? "8-block AVX2" : "4-block baseline");
  {
    const BaselineForced forced;
    EXPECT_FALSE(chacha12UsesAvx2());
  }
  EXPECT_EQ(chacha12UsesAvx2(), kChaCha12Avx2Built && processorRunsAvx2());
}

// Lengths from one 512-byte batch to several with a tail; counters whose
// low word wraps inside a batch (in either 128-bit half) or whose 64 bits
// wrap; data at odd addresses; 16 guard bytes on each side stay as they were.
TEST(ChaCha12Codes, BothCodesGiveTheSameBytes) {
  if (!chacha12UsesAvx2()) GTEST_SKIP() << "this machine runs the baseline code only";
  struct Case {
    std::uint64_t counter;
    std::size_t len;
  };
  const Case cases[] = {
      {0, 512},                       // one 8-block batch
      {0, 4096},                      // a database block
      {5, 4096 + 100},                // batches, then a partial block
      {1, 1023},                      // a batch, a 4-block batch, a short tail
      {0xfffffff9ULL, 1024},          // word 12 wraps at lane 7
      {0xfffffffcULL, 512},           // ... at lane 4, the upper 128-bit half
      {0xffffffffULL, 1536},          // ... at lane 1
      {0x1fffffff0ULL, 8192 + 63},    // ... between batches, word 13 already 1
      {0xfffffffffffffffcULL, 1024},  // both words wrap
      {123456789, 513},               // a batch and one byte
  };
  const Bytes key = pattern(32, 1), nonce = pattern(24, 2);
  constexpr std::size_t kGuard = 16;
  for (const Case& c : cases) {
    for (std::size_t offset : {0, 1, 33}) {
      SCOPED_TRACE("counter " + std::to_string(c.counter) + ", " + std::to_string(c.len) +
                   " bytes at offset " + std::to_string(offset));
      const Bytes buffer = pattern(kGuard + offset + c.len + kGuard, c.counter ^ c.len);
      const auto at = [&](std::uint8_t* p) { return p + kGuard + offset; };
      for (std::size_t keyLen : {32, 16}) {
        const auto chacha = [&](std::uint8_t* p) {
          chacha12Xor(key.data(), keyLen, nonce.data(), c.counter, at(p), c.len);
        };
        const Bytes wide = run(buffer, false, chacha);
        EXPECT_EQ(wide, run(buffer, true, chacha)) << keyLen << "-byte key";
        EXPECT_NE(wide, buffer);
      }
      const auto xchacha = [&](std::uint8_t* p) {
        xchacha12Xor(key.data(), nonce.data(), c.counter, at(p), c.len);
      };
      const Bytes wide = run(buffer, false, xchacha);
      EXPECT_EQ(wide, run(buffer, true, xchacha)) << "XChaCha12";
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kGuard + offset, wide.begin()));
      EXPECT_TRUE(std::equal(buffer.end() - kGuard, buffer.end(), wide.end() - kGuard));
    }
  }
}

// Adiantum as the database uses it, and at lengths around the batches.
TEST(ChaCha12Codes, AdiantumGivesTheSameBytesOnBothCodes) {
  if (!chacha12UsesAvx2()) GTEST_SKIP() << "this machine runs the baseline code only";
  const Bytes key = pattern(32, 3);
  const Adiantum cipher(std::span<const std::uint8_t, 32>(key.data(), 32));
  for (std::size_t len : {16, 528, 4096, 4096 + 16, 8192}) {
    for (std::uint64_t offset : {0ULL, 4096ULL, 0x7ffff000ULL}) {
      SCOPED_TRACE(std::to_string(len) + " bytes, tweak " + std::to_string(offset));
      std::array<std::uint8_t, 8> tweak{};
      for (int i = 0; i < 8; ++i) tweak[i] = static_cast<std::uint8_t>(offset >> (8 * i));
      const Bytes plain = pattern(len, len + offset);
      const auto encrypt = [&](std::uint8_t* p) {
        ASSERT_TRUE(cipher.encrypt(p, len, tweak.data(), 8));
      };
      const auto decrypt = [&](std::uint8_t* p) {
        ASSERT_TRUE(cipher.decrypt(p, len, tweak.data(), 8));
      };
      const Bytes sealed = run(plain, false, encrypt);
      EXPECT_EQ(sealed, run(plain, true, encrypt)) << "encrypt";
      EXPECT_EQ(run(sealed, false, decrypt), plain) << "decrypt";
      EXPECT_EQ(run(sealed, true, decrypt), plain) << "decrypt on the baseline";
    }
  }
}

// Calls f with the stack pointer `bytes` lower (alloca), so that everything
// f calls sits at another 32-byte phase.
[[gnu::noinline]] void withStackLowered(std::size_t bytes, const std::function<void()>& f) {
  auto* pad = static_cast<volatile std::uint8_t*>(__builtin_alloca(bytes));
  pad[0] = 1;
  f();
}

TEST(ChaCha12Codes, WideCodeRunsAtBothStackPhases) {
  if (!chacha12UsesAvx2()) GTEST_SKIP() << "this machine runs the baseline code only";
  const Bytes key = pattern(32, 4), nonce = pattern(8, 5);
  Bytes want(4096, 0);
  {
    const BaselineForced forced;
    chacha12Xor(key.data(), 32, nonce.data(), 9, want.data(), want.size());
  }
  std::set<std::uintptr_t> phases;
  // Read through a volatile so that the compiler cannot fold the sizes.
  const volatile std::size_t shifts[] = {16, 32, 48, 64};
  for (std::size_t shift : shifts) {
    withStackLowered(shift, [&] {
      alignas(16) volatile std::uint8_t probe[16] = {};
      phases.insert(reinterpret_cast<std::uintptr_t>(&probe[0]) % 32);
      Bytes got(4096, 0);
      chacha12Xor(key.data(), 32, nonce.data(), 9, got.data(), got.size());
      EXPECT_EQ(got, want) << "stack lowered by " << shift;
    });
  }
  EXPECT_EQ(phases.size(), 2u) << "the shifts must reach both 32-byte phases";
}

}  // namespace
}  // namespace norvane::crypto
