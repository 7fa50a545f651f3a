// ChaCha12 keystream, four blocks at a time.
//
// Each of the sixteen state words is a 4-lane vector whose lane j belongs to
// block counter+j, so a round is plain lane-wise adds, xors and rotates: the
// compiler turns it into SSE2 (or NEON) code without intrinsics. The lanes
// are transposed back into byte order only once, when the keystream is XORed
// into the data.
#include "crypto/chacha.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "crypto/chacha_avx2.h"
#include "crypto/chacha_rounds.h"
#include "crypto/cpu_features.h"
#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

static_assert(std::endian::native == std::endian::little,
              "state words are loaded and stored in memory order");

using u32x4 = std::uint32_t __attribute__((vector_size(16)));

constexpr std::size_t kBlock = 64;
constexpr std::size_t kBatch = 4 * kBlock;

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

u32x4 loadVec(const std::uint8_t* p) {
  u32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void storeVec(std::uint8_t* p, u32x4 v) { std::memcpy(p, &v, sizeof v); }

// Words 0-11 of the state: constants and key. The 16-byte form repeats the
// key and uses its own constants ("expand 16-byte k").
void setKey(std::uint32_t st[16], const std::uint8_t* key, std::size_t keyLen) {
  const bool shortKey = keyLen == 16;
  st[0] = 0x61707865;
  st[1] = shortKey ? 0x3120646e : 0x3320646e;
  st[2] = shortKey ? 0x79622d36 : 0x79622d32;
  st[3] = 0x6b206574;
  for (int i = 0; i < 4; ++i) st[4 + i] = load32(key + 4 * i);
  const std::uint8_t* second = shortKey ? key : key + 16;
  for (int i = 0; i < 4; ++i) st[8 + i] = load32(second + 4 * i);
}

// XORs four keystream blocks, counters ctr..ctr+3, into 256 bytes of data.
void xorBatch(const std::uint32_t st[16], std::uint64_t ctr, std::uint8_t* data) {
  u32x4 in[16];
  for (int i = 0; i < 16; ++i) in[i] = u32x4{} + st[i];
  const std::uint32_t lo = static_cast<std::uint32_t>(ctr);
  const std::uint32_t hi = static_cast<std::uint32_t>(ctr >> 32);
  in[12] = lo + u32x4{0, 1, 2, 3};
  // A lane whose low word wrapped carries into word 13; the comparison is -1
  // in such lanes.
  in[13] = hi - reinterpret_cast<u32x4>(in[12] < lo);

  u32x4 x[16];
  for (int i = 0; i < 16; ++i) x[i] = in[i];
  detail::doubleRounds(x);
  for (int i = 0; i < 16; ++i) x[i] += in[i];

  // Transpose each group of four words so that lane j's words become the
  // 16 bytes at offset 16*g of block j.
  for (int g = 0; g < 4; ++g) {
    const u32x4 a = x[4 * g], b = x[4 * g + 1], c = x[4 * g + 2], d = x[4 * g + 3];
    const u32x4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const u32x4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const u32x4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const u32x4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    const u32x4 rows[4] = {
        __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5),
        __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7),
        __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5),
        __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7),
    };
    for (int j = 0; j < 4; ++j) {
      std::uint8_t* p = data + kBlock * j + 16 * g;
      storeVec(p, loadVec(p) ^ rows[j]);
    }
  }
}

std::atomic<bool> baselineForced{false};

bool wideCodeRuns() {
  static const bool runs = kChaCha12Avx2Built && processorRunsAvx2();
  return runs;
}

void chachaXor(const std::uint32_t st[16], std::uint64_t counter, std::uint8_t* data,
               std::size_t len) {
  if (chacha12UsesAvx2()) {
    const std::size_t done = chacha12XorAvx2(st, counter, data, len);
    counter += done / kBlock;
    data += done;
    len -= done;
  }
  while (len >= kBatch) {
    xorBatch(st, counter, data);
    counter += 4;
    data += kBatch;
    len -= kBatch;
  }
  if (len > 0) {
    // A short tail still costs a whole batch; it happens once per call.
    alignas(16) std::uint8_t stream[kBatch] = {};
    xorBatch(st, counter, stream);
    for (std::size_t i = 0; i < len; ++i) data[i] ^= stream[i];
    wipe(stream, sizeof stream);
  }
}

}  // namespace

bool chacha12UsesAvx2() {
  return wideCodeRuns() && !baselineForced.load(std::memory_order_relaxed);
}

void forceChaCha12BaselineForTesting(bool force) {
  baselineForced.store(force, std::memory_order_relaxed);
}

void chacha12Xor(const std::uint8_t* key, std::size_t keyLen, const std::uint8_t nonce[8],
                 std::uint64_t counter, std::uint8_t* data, std::size_t len) {
  std::uint32_t st[16];
  setKey(st, key, keyLen);
  st[12] = 0;  // the counter words are filled in per batch
  st[13] = 0;
  st[14] = load32(nonce);
  st[15] = load32(nonce + 4);
  chachaXor(st, counter, data, len);
  wipe(st, sizeof st);
}

void hchacha12(const std::uint8_t key[32], const std::uint8_t in[16], std::uint8_t out[32]) {
  std::uint32_t x[16];
  setKey(x, key, 32);
  for (int i = 0; i < 4; ++i) x[12 + i] = load32(in + 4 * i);
  detail::doubleRounds(x);
  // No feed-forward: the output is words 0-3 and 12-15 of the permuted state.
  for (int i = 0; i < 4; ++i) {
    store32(out + 4 * i, x[i]);
    store32(out + 16 + 4 * i, x[12 + i]);
  }
  wipe(x, sizeof x);
}

void xchacha12Xor(const std::uint8_t key[32], const std::uint8_t nonce[24], std::uint64_t counter,
                  std::uint8_t* data, std::size_t len) {
  std::uint8_t subkey[32];
  hchacha12(key, nonce, subkey);
  chacha12Xor(subkey, sizeof subkey, nonce + 16, counter, data, len);
  wipe(subkey, sizeof subkey);
}

}  // namespace norvane::crypto
