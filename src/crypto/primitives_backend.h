// What each crypto backend supplies beyond the facade's own functions; the
// rules both share live in primitives.cpp. The backends call the system's
// crypto, so they live in the platform folder
// (src/platform/linux/crypto_primitives.cpp on OpenSSL,
// src/platform/windows/crypto_primitives.cpp on CNG) and are reached by
// linking alone: crypto includes nothing of platform, which stands above
// it. Only the facade and the backends include this header.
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
