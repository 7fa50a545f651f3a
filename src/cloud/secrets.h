// The service's secrets: access tokens and pairing codes drawn from
// libsodium's random source, the SHA-256 they are stored as, and passwords
// hashed with Argon2id. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace norvane::cloud {

// Starts libsodium, once for the process; false when it cannot (no random
// source), and nothing secret can then be made.
bool sodiumReady();

// 32 random bytes as base64url without padding (43 characters).
std::string newToken();

// kPairingCodeLength characters, each drawn uniformly from
// kPairingCodeAlphabet.
std::string newPairingCode();

// A typed code as it is compared: ASCII letters in upper case, spaces and
// dashes left out.
std::string normalisedCode(std::string_view typed);

// SHA-256 of text: the 32 raw bytes.
std::string sha256(std::string_view text);

// The Argon2id string of a password (libsodium's crypto_pwhash_str at its
// interactive limits), or OUT_OF_MEMORY. Takes a fraction of a second and
// 64 MiB: never called with a database connection held.
Result<std::string> hashPassword(std::string_view password);
// Whether password is the one hash was made from.
bool passwordMatches(const std::string& hash, std::string_view password);

}  // namespace norvane::cloud
