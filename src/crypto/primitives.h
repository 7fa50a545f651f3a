// The hash, AES and random facade. The backend is the operating system's own
// crypto: OpenSSL on Linux, CNG on Windows (crypto_primitives.cpp under
// src/platform/linux and src/platform/windows). Nothing here fails except
// randomBytes, whose failure is fatal to anything that needs secrets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::crypto {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

// SHA-256 of data.
Digest sha256(std::span<const std::uint8_t> data);
Digest sha256(std::string_view data);

// HMAC-SHA-256 of data under key.
Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// PBKDF2 with HMAC-SHA-256; returns outLen bytes. iterations >= 1.
Bytes pbkdf2Sha256(std::string_view password, std::span<const std::uint8_t> salt,
                   unsigned iterations, std::size_t outLen);

// Fills out with bytes from the system's cryptographic random source.
// Returns false only when that source fails.
bool randomBytes(std::span<std::uint8_t> out);

// Tests only, to make the random source fail on demand: while a source is
// set, randomBytes calls it instead of the system's and returns its answer;
// nullptr gives the system's source back. Safe from any thread.
using RandomSource = bool (*)(std::span<std::uint8_t> out);
void setRandomSourceForTesting(RandomSource source);

// One AES-256 key schedule, encrypting and decrypting single 16-byte blocks.
// An object is not safe for concurrent use; give each thread its own.
class Aes256 {
 public:
  explicit Aes256(std::span<const std::uint8_t, 32> key);
  ~Aes256();
  Aes256(const Aes256&) = delete;
  Aes256& operator=(const Aes256&) = delete;

  // in and out may be the same buffer.
  void encryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;
  void decryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lowercase hexadecimal form of bytes.
std::string toHex(std::span<const std::uint8_t> bytes);
// Decodes hex text (either case); false when the text is not whole hex pairs.
bool fromHex(std::string_view hex, Bytes& out);

// Overwrites a secret in memory in a way the optimiser keeps.
void wipe(void* p, std::size_t n);

}  // namespace norvane::crypto
