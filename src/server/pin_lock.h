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

// The 97-character verifier of pin under a fresh random salt.
std::string pinVerifier(const std::string& pin);

// Stores a verifier for pin (the caller checked its length).
Status setPin(store::Store& store, const std::string& pin);

// Switches the PIN lock off.
Status ClearPin(store::Store& store);

// True when pin matches the stored verifier, or when no PIN is set. A
// verifier that is not in the stored form matches nothing.
bool checkPin(store::Store& store, const std::string& pin);

// Whether a PIN is set.
bool PinEnabled(store::Store& store);

}  // namespace norvane::server
