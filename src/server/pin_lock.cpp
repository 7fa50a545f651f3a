/*
 * Makes, stores and checks the PIN verifier. pinVerifier and verifierMatches share pinHash, so a
 * PIN is checked with the same iterations and length it was stored with, under the salt read back
 * from the verifier. An empty verifier means no PIN throughout, which is why pinVerifier can also
 * use it to report failure.
 */
#include "server/pin_lock.h"

#include "crypto/primitives.h"
#include "store/sql.h"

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
  // 16 salt bytes give 32 hex digits and the 32-byte hash gives 64, so with the colon 32 + 1 + 64
  // = 97.
  return crypto::toHex(salt) + ":" + crypto::toHex(pinHash(pin, salt));
}

Result<std::string> setPin(store::Store& store, const std::string& pin) {
  std::string verifier = pinVerifier(pin);
  if (verifier.empty()) return err(ErrorCode::kRANDOM_SOURCE_FAILED);
  store::Store::Held held = store.lock();
  if (auto done = store.kvSet(held, kPinKey, verifier); !done) return std::unexpected(done.error());
  return verifier;
}

Status ClearPin(store::Store& store) {
  store::Store::Held held = store.lock();
  // The entry is emptied, not removed; StoredVerifier gives the same empty string for a missing
  // row.
  return store.kvSet(held, kPinKey, "");
}

Result<std::string> StoredVerifier(store::Store& store) {
  store::Store::Held held = store.lock();
  store::Statement st(held.db(), "SELECT v FROM kv WHERE k=?");
  if (!st.ok()) return std::unexpected(st.error());
  st.bind(1, kPinKey);
  if (st.step()) return st.text(0);
  // step() is false both when there is no row and on an error, so this check must come before the
  // empty result.
  if (st.failed()) return std::unexpected(st.error());
  return std::string();
}

bool verifierMatches(const std::string& verifier, const std::string& pin) {
  if (verifier.empty()) return true;
  const std::size_t colon = verifier.find(':');
  if (colon == std::string::npos) return false;
  crypto::Bytes salt, want;
  if (!crypto::fromHex(std::string_view(verifier).substr(0, colon), salt) ||
      !crypto::fromHex(std::string_view(verifier).substr(colon + 1), want))
    return false;
  const crypto::Bytes got = pinHash(pin, salt);
  if (want.size() != got.size()) return false;
  std::uint8_t diff = 0;
  // Differences are gathered over the whole hash, with no early exit, so the time taken does not
  // tell how many leading bytes agree.
  for (std::size_t i = 0; i < got.size(); ++i) diff |= static_cast<std::uint8_t>(got[i] ^ want[i]);
  return diff == 0;
}

bool checkPin(store::Store& store, const std::string& pin) {
  const Result<std::string> stored = StoredVerifier(store);
  return stored && verifierMatches(*stored, pin);
}

bool PinEnabled(store::Store& store) { return !store.KvGet(kPinKey).empty(); }

}  // namespace norvane::server
