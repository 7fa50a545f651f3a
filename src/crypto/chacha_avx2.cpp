// ChaCha12 keystream, eight blocks at a time, for AVX2. The build compiles
// this file alone with AVX2 enabled; everything else stays baseline x86-64,
// and chacha.cpp calls in only after asking the processor
// (crypto/cpu_features.cpp). So nothing here may run before that (no
// detection, no static initialisers), nor be an inline function another
// file also uses (the linker could keep this AVX2 copy for it); the build
// checks the object (cmake/check_avx2_object.cmake). Loads and stores go
// through memcpy, so none assumes 32-byte alignment.
#include "crypto/chacha_avx2.h"

#include <cstring>

#include "crypto/chacha_rounds.h"

namespace norvane::crypto {

#if defined(__AVX2__)

namespace {

using u32x8 = std::uint32_t __attribute__((vector_size(32)));
constexpr std::size_t kBatch = 8 * 64;

u32x8 load(const std::uint8_t* p) {
  u32x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(std::uint8_t* p, u32x8 v) { std::memcpy(p, &v, sizeof v); }

// Lane j of every word belongs to block counter+j. The words are transposed
// back per 128-bit half (blocks 0-3 low, 4-7 high), then the halves are
// paired so each store writes 32 contiguous bytes of one block.
void xorBatch(const std::uint32_t st[16], std::uint64_t ctr, std::uint8_t* data) {
  u32x8 in[16];
  for (int i = 0; i < 16; ++i) in[i] = u32x8{} + st[i];
  const auto lo = static_cast<std::uint32_t>(ctr);
  const auto hi = static_cast<std::uint32_t>(ctr >> 32);
  in[12] = lo + u32x8{0, 1, 2, 3, 4, 5, 6, 7};
  in[13] = hi - reinterpret_cast<u32x8>(in[12] < lo);  // carry where the low word wrapped

  u32x8 x[16];
  for (int i = 0; i < 16; ++i) x[i] = in[i];
  detail::doubleRounds(x);
  for (int i = 0; i < 16; ++i) x[i] += in[i];

  u32x8 rows[4][4];  // [group of four words][block within a half]
  for (int g = 0; g < 4; ++g) {
    const u32x8 a = x[4 * g], b = x[4 * g + 1], c = x[4 * g + 2], d = x[4 * g + 3];
    const u32x8 ab01 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const u32x8 ab23 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const u32x8 cd01 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const u32x8 cd23 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    rows[g][0] = __builtin_shufflevector(ab01, cd01, 0, 1, 8, 9, 4, 5, 12, 13);
    rows[g][1] = __builtin_shufflevector(ab01, cd01, 2, 3, 10, 11, 6, 7, 14, 15);
    rows[g][2] = __builtin_shufflevector(ab23, cd23, 0, 1, 8, 9, 4, 5, 12, 13);
    rows[g][3] = __builtin_shufflevector(ab23, cd23, 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int j = 0; j < 4; ++j) {
    std::uint8_t* low = data + 64 * j;
    std::uint8_t* high = data + 64 * (j + 4);
    const u32x8 w0 = __builtin_shufflevector(rows[0][j], rows[1][j], 0, 1, 2, 3, 8, 9, 10, 11);
    const u32x8 w1 = __builtin_shufflevector(rows[2][j], rows[3][j], 0, 1, 2, 3, 8, 9, 10, 11);
    const u32x8 w2 = __builtin_shufflevector(rows[0][j], rows[1][j], 4, 5, 6, 7, 12, 13, 14, 15);
    const u32x8 w3 = __builtin_shufflevector(rows[2][j], rows[3][j], 4, 5, 6, 7, 12, 13, 14, 15);
    store(low, load(low) ^ w0);
    store(low + 32, load(low + 32) ^ w1);
    store(high, load(high) ^ w2);
    store(high + 32, load(high + 32) ^ w3);
  }
}

}  // namespace

const bool kChaCha12Avx2Built = true;

std::size_t chacha12XorAvx2(const std::uint32_t st[16], std::uint64_t counter, std::uint8_t* data,
                            std::size_t len) {
  std::size_t done = 0;
  for (; len - done >= kBatch; done += kBatch, counter += 8) xorBatch(st, counter, data + done);
  return done;
}

#else

const bool kChaCha12Avx2Built = false;

std::size_t chacha12XorAvx2(const std::uint32_t*, std::uint64_t, std::uint8_t*, std::size_t) {
  return 0;
}

#endif

}  // namespace norvane::crypto
