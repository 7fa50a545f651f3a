// The Poly1305 polynomial over GF(2^130 - 5), evaluated at a clamped r and
// reduced mod 2^128. Adiantum uses the polynomial alone (no s added).
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::crypto {

class Poly1305 {
 public:
  // r is 16 bytes; it is clamped here.
  explicit Poly1305(const std::uint8_t r[16]);
  // Wipes r and the accumulator.
  ~Poly1305();
  Poly1305(const Poly1305&) = default;
  Poly1305& operator=(const Poly1305&) = default;

  // Absorbs whole 16-byte blocks, each with the 2^128 bit set.
  void blocks(const std::uint8_t* data, std::size_t nBlocks);
  // Absorbs a message of any length: whole blocks, then a last partial block
  // padded with 0x01 and zeros (without the 2^128 bit). Only the last call
  // before finish may end in a partial block.
  void update(const std::uint8_t* data, std::size_t len);
  // Writes the fully reduced value mod 2^128, little-endian. Does not reset.
  void finish(std::uint8_t out[16]) const;
  // Starts over with the same r.
  void reset();

 private:
  // r in two 64-bit limbs, s1 = r1 + r1/4 (that is 5*r1/4, r1 being a
  // multiple of 4), and the accumulator h in limbs of 64, 64 and a few bits.
  std::uint64_t r_[2], s1_, h_[3];
};

// The full one-shot MAC: polynomial(clamped r) + s mod 2^128.
void poly1305Mac(const std::uint8_t r[16], const std::uint8_t s[16], const std::uint8_t* msg,
                 std::size_t len, std::uint8_t mac[16]);

}  // namespace norvane::crypto
