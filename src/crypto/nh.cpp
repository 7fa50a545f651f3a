// NH and NHPoly1305.
//
// NH runs four passes over the chunk, pass i keyed by the key shifted by i
// units, and each 16-byte unit contributes two 32x32->64-bit products per
// pass. Sums wrap mod 2^64 by design.
#include "crypto/nh.h"

#include "crypto/poly1305.h"
#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

constexpr std::size_t kUnit = 16;

std::uint32_t load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint64_t pass(std::uint32_t m0, std::uint32_t m1, std::uint32_t m2, std::uint32_t m3,
                          const std::uint8_t* k) {
  return static_cast<std::uint64_t>(m0 + load32(k)) * (m2 + load32(k + 8)) +
         static_cast<std::uint64_t>(m1 + load32(k + 4)) * (m3 + load32(k + 12));
}

// Adds the NH terms of `units` whole units to sums; key points at the key
// bytes that line up with msg's first unit.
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
