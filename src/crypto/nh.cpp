// NH and NHPoly1305.
//
// NH runs four passes over the chunk, pass i keyed by the key shifted by i
// units, and each 16-byte unit contributes two 32x32->64-bit products per
// pass. Sums wrap mod 2^64 by design.
#include "crypto/nh.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "crypto/poly1305.h"
#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

constexpr std::size_t kUnit = 16;

[[maybe_unused]] std::uint32_t load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[maybe_unused]] inline std::uint64_t pass(std::uint32_t m0, std::uint32_t m1, std::uint32_t m2, std::uint32_t m3,
                          const std::uint8_t* k) {
  return static_cast<std::uint64_t>(m0 + load32(k)) * (m2 + load32(k + 8)) +
         static_cast<std::uint64_t>(m1 + load32(k + 4)) * (m3 + load32(k + 12));
}

// Adds the NH terms of `units` whole units to sums; key points at the key
// bytes that line up with msg's first unit.
#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor. One pmuludq forms both products
// of a pass: the unit plus the key is arranged as (t0, t2 | t1, t3) so the
// even lanes meet their partners (t0*t2, t1*t3).
inline __m128i passSse2(__m128i m, const std::uint8_t* k) {
  const __m128i t = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
  const __m128i x = _mm_shuffle_epi32(t, _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_mul_epu32(x, _mm_srli_epi64(x, 32));
}

std::uint64_t laneSum(__m128i v) {
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return lanes[0] + lanes[1];
}

void nhUnits(const std::uint8_t* key, const std::uint8_t* msg, std::size_t units,
             std::uint64_t sums[4]) {
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
  for (std::size_t u = 0; u < units; ++u, msg += kUnit, key += kUnit) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(msg));
    s0 = _mm_add_epi64(s0, passSse2(m, key));
    s1 = _mm_add_epi64(s1, passSse2(m, key + 16));
    s2 = _mm_add_epi64(s2, passSse2(m, key + 32));
    s3 = _mm_add_epi64(s3, passSse2(m, key + 48));
  }
  sums[0] += laneSum(s0);
  sums[1] += laneSum(s1);
  sums[2] += laneSum(s2);
  sums[3] += laneSum(s3);
}
#else
void nhUnits(const std::uint8_t* key, const std::uint8_t* msg, std::size_t units,
             std::uint64_t sums[4]) {
  std::uint64_t s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
  for (std::size_t u = 0; u < units; ++u, msg += kUnit, key += kUnit) {
    const std::uint32_t m0 = load32(msg), m1 = load32(msg + 4), m2 = load32(msg + 8),
                        m3 = load32(msg + 12);
    s0 += pass(m0, m1, m2, m3, key);
    s1 += pass(m0, m1, m2, m3, key + 16);
    s2 += pass(m0, m1, m2, m3, key + 32);
    s3 += pass(m0, m1, m2, m3, key + 48);
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}
#endif

void storeSums(const std::uint64_t sums[4], std::uint8_t out[32]) {
  for (int i = 0; i < 4; ++i) store64(out + 8 * i, sums[i]);
}

}  // namespace

void nhChunk(const std::uint8_t key[kNhKeyBytes], const std::uint8_t* msg, std::size_t len,
             std::uint8_t out[32]) {
  std::uint64_t sums[4] = {};
  nhUnits(key, msg, len / kUnit, sums);
  storeSums(sums, out);
}

void nhPoly1305(const std::uint8_t polyKey[16], const std::uint8_t nhKey[kNhKeyBytes],
                const std::uint8_t* msg, std::size_t len, std::uint8_t out[16]) {
  Poly1305 poly(polyKey);
  std::uint8_t nh[32];
  for (; len >= kNhChunkBytes; msg += kNhChunkBytes, len -= kNhChunkBytes) {
    nhChunk(nhKey, msg, kNhChunkBytes, nh);
    poly.blocks(nh, 2);
  }
  if (len > 0) {
    // The last chunk is zero-padded to whole units; the padding goes through
    // a local copy rather than reading past the caller's buffer.
    const std::size_t whole = len / kUnit, rest = len % kUnit;
    std::uint64_t sums[4] = {};
    nhUnits(nhKey, msg, whole, sums);
    if (rest != 0) {
      std::uint8_t last[kUnit] = {};
      for (std::size_t i = 0; i < rest; ++i) last[i] = msg[whole * kUnit + i];
      nhUnits(nhKey + whole * kUnit, last, 1, sums);
      wipe(last, sizeof last);
    }
    storeSums(sums, nh);
    poly.blocks(nh, 2);
  }
  poly.finish(out);
  wipe(nh, sizeof nh);
}

}  // namespace norvane::crypto
