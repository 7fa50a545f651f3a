/*
 * Wraps libsodium for tokens, pairing codes, digests and password hashes. sodiumReady must have
 * returned true before a random value or a password hash is made.
 */
#include "cloud/secrets.h"

#include <sodium.h>


#include "cloud/service.h"

namespace norvane::cloud {

bool sodiumReady() {
  // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static runs it
  // once even with several threads, and a failure stays for the life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string newToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The length includes the closing NUL, 44 for 43 characters, which is where the returned string
  // ends.
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

std::string newPairingCode() {
  std::string code;
  // The alphabet has 31 characters, which does not divide 2^32, so a plain remainder would favour
  // some of them.
  for (std::size_t i = 0; i < kPairingCodeLength; ++i)
    code += kPairingCodeAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kPairingCodeAlphabet.size()))];
  return code;
}

std::string normalisedCode(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::string sha256(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The size is passed because a digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

Result<std::string> hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return err("OUT_OF_MEMORY");
  return std::string(out);
}

bool passwordMatches(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace norvane::cloud
