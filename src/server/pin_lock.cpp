#include "server/pin_lock.h"

#include "crypto/primitives.h"

namespace norvane::server {
namespace {

constexpr char kPinKey[] = "pin";

crypto::Bytes pinHash(const std::string& pin, const crypto::Bytes& salt) {
  return crypto::pbkdf2Sha256(pin, salt, kPinIterations, 32);
}

}  // namespace

std::string pinVerifier(const std::string& pin) {
  crypto::Bytes salt(16);
  if (!crypto::randomBytes(salt)) return {};
  return crypto::toHex(salt) + ":" + crypto::toHex(pinHash(pin, salt));
}

Status setPin(store::Store& store, const std::string& pin) {
  const std::string verifier = pinVerifier(pin);
  if (verifier.empty()) return err("random source failed");
  store::Store::Held held = store.lock();
  return store.kvSet(held, kPinKey, verifier);
}

Status ClearPin(store::Store& store) {
  store::Store::Held held = store.lock();
  return store.kvSet(held, kPinKey, "");
}

bool checkPin(store::Store& store, const std::string& pin) {
  const std::string stored = store.KvGet(kPinKey);
  if (stored.empty()) return true;
  const std::size_t colon = stored.find(':');
  if (colon == std::string::npos) return false;
  crypto::Bytes salt, want;
  if (!crypto::fromHex(std::string_view(stored).substr(0, colon), salt) ||
      !crypto::fromHex(std::string_view(stored).substr(colon + 1), want))
    return false;
  const crypto::Bytes got = pinHash(pin, salt);
  if (want.size() != got.size()) return false;
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < got.size(); ++i) diff |= static_cast<std::uint8_t>(got[i] ^ want[i]);
  return diff == 0;
}

bool PinEnabled(store::Store& store) { return !store.KvGet(kPinKey).empty(); }

}  // namespace norvane::server
