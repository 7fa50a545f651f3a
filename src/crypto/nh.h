// NH, the ε-almost-∆-universal hash of Adiantum, and NHPoly1305 over it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::crypto {

constexpr std::size_t kNhKeyBytes = 1072;
constexpr std::size_t kNhChunkBytes = 1024;

// NH of one chunk: len is a multiple of 16 and at most 1024; the key is
// 1072 bytes. Writes four 64-bit little-endian sums (32 bytes).
void nhChunk(const std::uint8_t key[kNhKeyBytes], const std::uint8_t* msg, std::size_t len,
             std::uint8_t out[32]);

// NHPoly1305: msg is cut into 1024-byte chunks (the last one zero-padded to a
// multiple of 16), each NH output is absorbed by Poly1305 under polyKey, and
// the fully reduced polynomial is written (16 bytes).
void nhPoly1305(const std::uint8_t polyKey[16], const std::uint8_t nhKey[kNhKeyBytes],
                const std::uint8_t* msg, std::size_t len, std::uint8_t out[16]);

}  // namespace norvane::crypto
