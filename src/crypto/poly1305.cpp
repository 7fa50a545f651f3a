// Poly1305 with r in two 64-bit limbs and 128-bit products.
//
// Since 2^130 = 5 (mod p), the term h1*r1*2^128 folds to h1*(5*r1/4), which
// is exact because clamping clears r1's low two bits. That leaves three
// 64x64->128 products and a small one per block.
#include "crypto/poly1305.h"

#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

using u128 = unsigned __int128;

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Poly1305::Poly1305(const std::uint8_t r[16]) {
  r_[0] = load64(r) & 0x0ffffffc0fffffffULL;
  r_[1] = load64(r + 8) & 0x0ffffffc0ffffffcULL;
  s1_ = r_[1] + (r_[1] >> 2);
  reset();
}

Poly1305::~Poly1305() { wipe(this, sizeof *this); }

void Poly1305::reset() { h_[0] = h_[1] = h_[2] = 0; }

namespace {

// One block: h = (h + m + pad*2^128) * r, partly reduced. Between blocks
// h[2] <= 4, which keeps every sum below its limb's width.
inline void absorb(std::uint64_t h[3], const std::uint64_t r[2], std::uint64_t s1,
                   const std::uint8_t* m, std::uint64_t pad) {
  const std::uint64_t r0 = r[0], r1 = r[1];
  u128 t = static_cast<u128>(h[0]) + load64(m);
  std::uint64_t h0 = static_cast<std::uint64_t>(t);
  t = static_cast<u128>(h[1]) + load64(m + 8) + static_cast<std::uint64_t>(t >> 64);
  std::uint64_t h1 = static_cast<std::uint64_t>(t);
  std::uint64_t h2 = h[2] + static_cast<std::uint64_t>(t >> 64) + pad;

  const u128 d0 = static_cast<u128>(h0) * r0 + static_cast<u128>(h1) * s1;
  const u128 d1 = static_cast<u128>(h0) * r1 + static_cast<u128>(h1) * r0 +
                  static_cast<u128>(h2) * s1 + static_cast<std::uint64_t>(d0 >> 64);
  // r0 < 2^60 and h2 is small, so this and the carry fit in 64 bits.
  const std::uint64_t d2 = h2 * r0 + static_cast<std::uint64_t>(d1 >> 64);

  // Fold the bits at 2^130 and above back in as 5 times their value.
  h0 = static_cast<std::uint64_t>(d0);
  h1 = static_cast<std::uint64_t>(d1);
  const std::uint64_t c = (d2 >> 2) + (d2 & ~std::uint64_t{3});
  h2 = d2 & 3;
  t = static_cast<u128>(h0) + c;
  h[0] = static_cast<std::uint64_t>(t);
  t = static_cast<u128>(h1) + static_cast<std::uint64_t>(t >> 64);
  h[1] = static_cast<std::uint64_t>(t);
  h[2] = h2 + static_cast<std::uint64_t>(t >> 64);
}

}  // namespace

void Poly1305::blocks(const std::uint8_t* data, std::size_t nBlocks) {
  for (std::size_t i = 0; i < nBlocks; ++i) absorb(h_, r_, s1_, data + 16 * i, 1);
}

void Poly1305::update(const std::uint8_t* data, std::size_t len) {
  blocks(data, len / 16);
  const std::size_t rest = len % 16;
  if (rest != 0) {
    std::uint8_t last[16] = {};
    for (std::size_t i = 0; i < rest; ++i) last[i] = data[len - rest + i];
    last[rest] = 1;  // the padding byte stands in for the 2^128 bit
    absorb(h_, r_, s1_, last, 0);
    wipe(last, sizeof last);
  }
}

void Poly1305::finish(std::uint8_t out[16]) const {
  // h[2] <= 4, so h < 5*2^128 < 2p and one conditional subtraction of
  // p = 2^130 - 5 reduces it fully: take h + 5 - 2^130 when h + 5 reaches
  // 2^130. The choice is made with masks, not a branch.
  u128 t = static_cast<u128>(h_[0]) + 5;
  const std::uint64_t g0 = static_cast<std::uint64_t>(t);
  t = static_cast<u128>(h_[1]) + static_cast<std::uint64_t>(t >> 64);
  const std::uint64_t g1 = static_cast<std::uint64_t>(t);
  const std::uint64_t g2 = h_[2] + static_cast<std::uint64_t>(t >> 64);
  const std::uint64_t useG = 0 - (g2 >> 2);  // all ones when h >= p
  store64(out, (h_[0] & ~useG) | (g0 & useG));
  store64(out + 8, (h_[1] & ~useG) | (g1 & useG));
}

void poly1305Mac(const std::uint8_t r[16], const std::uint8_t s[16], const std::uint8_t* msg,
                 std::size_t len, std::uint8_t mac[16]) {
  Poly1305 poly(r);
  poly.update(msg, len);
  std::uint8_t h[16];
  poly.finish(h);
  const u128 sum = (static_cast<u128>(load64(h + 8)) << 64 | load64(h)) +
                   (static_cast<u128>(load64(s + 8)) << 64 | load64(s));
  store64(mac, static_cast<std::uint64_t>(sum));
  store64(mac + 8, static_cast<std::uint64_t>(sum >> 64));
  wipe(h, sizeof h);
}

}  // namespace norvane::crypto
