// What each crypto backend (primitives_openssl.cpp, primitives_cng.cpp)
// supplies beyond the facade's own functions; the rules both share live in
// primitives.cpp. Internal to src/crypto.
#pragma once

#include <cstddef>
#include <span>

#include "crypto/primitives.h"

namespace norvane::crypto::backend {

// SHA-256's block size: HMAC hashes any longer key first.
inline constexpr std::size_t kHmacBlock = 64;

// HMAC-SHA-256 under a key of at most kHmacBlock bytes.
Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// The system's cryptographic random source; false when it fails.
bool randomBytes(std::span<std::uint8_t> out);

}  // namespace norvane::crypto::backend
