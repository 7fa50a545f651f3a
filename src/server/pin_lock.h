// The interface's optional PIN: stored only as a verifier, hex salt ":" hex
// PBKDF2-HMAC-SHA-256 (100,000 iterations, 32 bytes) under the key-value
// entry "pin". The slow hash always runs outside the store lock; the lock
// is taken only around the key-value read or write.
#pragma once

#include <string>

#include "base/error.h"
#include "store/store.h"

namespace norvane::server {

inline constexpr unsigned kPinIterations = 100000;

// The 97-character verifier of pin under a fresh random salt; empty when
// the random source fails.
std::string pinVerifier(const std::string& pin);

// Stores a verifier for pin (the caller checked its length) and returns
// it. Errors: the random source's, or the database's; nothing is stored.
Result<std::string> setPin(store::Store& store, const std::string& pin);

// Switches the PIN lock off. Errors: the database's.
Status ClearPin(store::Store& store);

// The stored verifier as it is (empty: no PIN is set). Unlike KvGet, a
// failed read is an error, so that no caller takes it for "no PIN".
Result<std::string> StoredVerifier(store::Store& store);

// True when pin matches verifier, or when verifier is empty (no PIN). A
// verifier that is not in the stored form matches nothing. Runs the slow
// hash; touches no store.
bool verifierMatches(const std::string& verifier, const std::string& pin);

// verifierMatches against the stored verifier; false when it cannot be read.
bool checkPin(store::Store& store, const std::string& pin);

// Whether a PIN is set.
bool PinEnabled(store::Store& store);

}  // namespace norvane::server
