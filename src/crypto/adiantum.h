// Adiantum (XChaCha12, AES-256, NH, Poly1305): a length-preserving wide-block
// cipher with a tweak. One object holds the subkeys derived from a 32-byte
// key; it is not safe for concurrent use (its AES object holds state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "crypto/poly1305.h"
#include "crypto/primitives.h"

namespace norvane::crypto {

class Adiantum {
 public:
  explicit Adiantum(std::span<const std::uint8_t, 32> key);
  ~Adiantum();
  Adiantum(const Adiantum&) = delete;
  Adiantum& operator=(const Adiantum&) = delete;

  // Enciphers or deciphers data in place. len must be at least 16; the tweak
  // may have any length (the database uses 8 bytes). Returns false, leaving
  // data untouched, when len < 16.
  bool encrypt(std::uint8_t* data, std::size_t len, const std::uint8_t* tweak,
               std::size_t tweakLen) const;
  bool decrypt(std::uint8_t* data, std::size_t len, const std::uint8_t* tweak,
               std::size_t tweakLen) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

}  // namespace norvane::crypto
