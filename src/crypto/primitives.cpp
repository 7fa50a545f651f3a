// The parts of the primitives facade that do not depend on the backend.
#include "crypto/primitives.h"

#include <atomic>

#include "crypto/primitives_backend.h"

namespace norvane::crypto {
namespace {
std::atomic<RandomSource> randomForTesting{nullptr};
}  // namespace

Digest sha256(std::string_view data) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  if (key.size() <= backend::kHmacBlock) return backend::hmacSha256(key, data);
  // HMAC's own rule for a long key, applied here so that no backend sees a
  // key length beyond its parameter types; the result is the same.
  Digest hashedKey = sha256(key);
  Digest out = backend::hmacSha256(hashedKey, data);
  wipe(hashedKey.data(), hashedKey.size());
  return out;
}

bool randomBytes(std::span<std::uint8_t> out) {
  if (RandomSource source = randomForTesting.load()) return source(out);
  return backend::randomBytes(out);
}

void setRandomSourceForTesting(RandomSource source) { randomForTesting.store(source); }

}  // namespace norvane::crypto
