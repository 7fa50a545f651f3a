// OpenSSL 3 backend of crypto's primitives facade (Linux builds): the
// functions crypto/primitives.h and crypto/primitives_backend.h declare.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "crypto/primitives.h"
#include "crypto/primitives_backend.h"

namespace norvane::crypto {
namespace {

// The facade promises not to fail, and OpenSSL only fails here on memory
// exhaustion or a broken installation. Carrying on with a wrong digest or an
// unkeyed cipher would corrupt the database, so stop instead.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "norvane: OpenSSL %s failed\n", what);
  std::abort();
}

// OpenSSL may treat a null pointer as "not given" even when the length is
// zero, so empty spans are passed as a pointer to this instead.
const unsigned char kNothing[1] = {0};

const unsigned char* ptrOrEmpty(std::span<const std::uint8_t> s) {
  return s.empty() ? kNothing : s.data();
}

}  // namespace

Digest sha256(std::span<const std::uint8_t> data) {
  Digest out{};
  unsigned int outLen = 0;
  if (EVP_Digest(ptrOrEmpty(data), data.size(), out.data(), &outLen, EVP_sha256(), nullptr) != 1 ||
      outLen != out.size())
    fatal("SHA-256");
  return out;
}

Digest backend::hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Digest out{};
  unsigned int outLen = 0;
  if (HMAC(EVP_sha256(), ptrOrEmpty(key), static_cast<int>(key.size()), ptrOrEmpty(data),
           data.size(), out.data(), &outLen) == nullptr ||
      outLen != out.size())
    fatal("HMAC-SHA-256");
  return out;
}

Bytes pbkdf2Sha256(std::string_view password, std::span<const std::uint8_t> salt,
                   unsigned iterations, std::size_t outLen) {
  Bytes out(outLen);
  if (outLen == 0) return out;
  if (password.size() > INT_MAX || salt.size() > INT_MAX || outLen > INT_MAX ||
      iterations == 0 || iterations > INT_MAX)
    fatal("PBKDF2 (argument out of range)");
  const char* pass = password.empty() ? reinterpret_cast<const char*>(kNothing) : password.data();
  if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), ptrOrEmpty(salt),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(outLen), out.data()) != 1)
    fatal("PBKDF2-HMAC-SHA-256");
  return out;
}

bool backend::randomBytes(std::span<std::uint8_t> out) {
  std::uint8_t* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    // RAND_bytes takes an int length.
    int n = left > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    if (RAND_bytes(p, n) != 1) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Both directions are keyed once here; a block then costs one EVP update
// call and no allocation. Freeing a context cleanses its key schedule.
struct Aes256::Impl {
  EVP_CIPHER_CTX* enc = nullptr;
  EVP_CIPHER_CTX* dec = nullptr;
  ~Impl() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

Aes256::Aes256(std::span<const std::uint8_t, 32> key) : impl_(std::make_unique<Impl>()) {
  impl_->enc = EVP_CIPHER_CTX_new();
  impl_->dec = EVP_CIPHER_CTX_new();
  if (impl_->enc == nullptr || impl_->dec == nullptr) fatal("cipher context allocation");
  if (EVP_EncryptInit_ex(impl_->enc, EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_DecryptInit_ex(impl_->dec, EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1)
    fatal("AES-256 key setup");
  // Single raw blocks: with padding on, decryption would hold each block back.
  EVP_CIPHER_CTX_set_padding(impl_->enc, 0);
  EVP_CIPHER_CTX_set_padding(impl_->dec, 0);
}

Aes256::~Aes256() = default;

void Aes256::encryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
  int outLen = 0;
  if (EVP_EncryptUpdate(impl_->enc, out, &outLen, in, 16) != 1 || outLen != 16)
    fatal("AES-256 encryption");
}

void Aes256::decryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
  int outLen = 0;
  if (EVP_DecryptUpdate(impl_->dec, out, &outLen, in, 16) != 1 || outLen != 16)
    fatal("AES-256 decryption");
}

void wipe(void* p, std::size_t n) {
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

}  // namespace norvane::crypto
