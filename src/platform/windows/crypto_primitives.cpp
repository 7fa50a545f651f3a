// CNG (bcrypt) backend of crypto's primitives facade (Windows builds): the
// functions crypto/primitives.h and crypto/primitives_backend.h declare.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "crypto/primitives.h"
#include "crypto/primitives_backend.h"

namespace norvane::crypto {
namespace {

// The facade promises not to fail, and CNG only fails here on memory
// exhaustion or a broken system. Carrying on with a wrong digest or an
// unkeyed cipher would corrupt the database, so stop instead.
[[noreturn]] void fatal(const char* what, NTSTATUS status) {
  std::fprintf(stderr, "norvane: CNG %s failed (status 0x%08lx)\n", what,
               static_cast<unsigned long>(status));
  std::abort();
}

void check(NTSTATUS status, const char* what) {
  if (!BCRYPT_SUCCESS(status)) fatal(what, status);
}

// bcrypt.dll is not one of the KnownDLLs: imported, it would be looked for
// beside the executable first. Its functions are found once instead, in
// the system folder's copy; without one of them nothing here can work, so
// the program stops as above, naming it.
struct Cng {
  decltype(&::BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
  decltype(&::BCryptSetProperty) SetProperty = nullptr;
  decltype(&::BCryptCreateHash) CreateHash = nullptr;
  decltype(&::BCryptHashData) HashData = nullptr;
  decltype(&::BCryptFinishHash) FinishHash = nullptr;
  decltype(&::BCryptDestroyHash) DestroyHash = nullptr;
  decltype(&::BCryptDeriveKeyPBKDF2) DeriveKeyPBKDF2 = nullptr;
  decltype(&::BCryptGenRandom) GenRandom = nullptr;
  decltype(&::BCryptGenerateSymmetricKey) GenerateSymmetricKey = nullptr;
  decltype(&::BCryptDestroyKey) DestroyKey = nullptr;
  decltype(&::BCryptEncrypt) Encrypt = nullptr;
  decltype(&::BCryptDecrypt) Decrypt = nullptr;
};

const Cng& cng() {
  static const Cng api = [] {
    Cng c;
    // The system folder's copy only, kept loaded for the life of the
    // process.
    HMODULE lib = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const char* missing = nullptr;
    auto find = [&](auto& fn, const char* name) {
      FARPROC p = lib ? GetProcAddress(lib, name) : nullptr;
      if (!p && !missing) missing = name;
      // Through the generic function type, which the compiler accepts as a
      // stand-in for any other.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void (*)()>(p));
    };
    find(c.OpenAlgorithmProvider, "BCryptOpenAlgorithmProvider");
    find(c.SetProperty, "BCryptSetProperty");
    find(c.CreateHash, "BCryptCreateHash");
    find(c.HashData, "BCryptHashData");
    find(c.FinishHash, "BCryptFinishHash");
    find(c.DestroyHash, "BCryptDestroyHash");
    find(c.DeriveKeyPBKDF2, "BCryptDeriveKeyPBKDF2");
    find(c.GenRandom, "BCryptGenRandom");
    find(c.GenerateSymmetricKey, "BCryptGenerateSymmetricKey");
    find(c.DestroyKey, "BCryptDestroyKey");
    find(c.Encrypt, "BCryptEncrypt");
    find(c.Decrypt, "BCryptDecrypt");
    if (missing) {
      std::fprintf(stderr, "norvane: CNG unavailable: %s %s\n",
                   lib ? "bcrypt.dll has no function" : "bcrypt.dll cannot be loaded from the system folder for",
                   missing);
      std::abort();
    }
    return c;
  }();
  return api;
}

// Lengths that keep the OpenSSL build's limits, so both builds accept and
// refuse the same arguments.
[[noreturn]] void outOfRange(const char* what) {
  std::fprintf(stderr, "norvane: CNG %s failed (argument out of range)\n", what);
  std::abort();
}

// Providers are opened once and shared: their handles may be used from
// any thread. They stay open until the process ends, since other static
// objects may still hash during exit.
struct Providers {
  BCRYPT_ALG_HANDLE sha256 = nullptr;
  BCRYPT_ALG_HANDLE hmac = nullptr;
  BCRYPT_ALG_HANDLE aesEcb = nullptr;

  Providers() {
    check(cng().OpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "SHA-256 provider");
    check(cng().OpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
          "HMAC-SHA-256 provider");
    check(cng().OpenAlgorithmProvider(&aesEcb, BCRYPT_AES_ALGORITHM, nullptr, 0), "AES provider");
    // Single raw blocks: ECB with no padding is the bare block cipher.
    check(cng().SetProperty(aesEcb, BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                            sizeof(BCRYPT_CHAIN_MODE_ECB), 0),
          "AES ECB mode");
  }
};

const Providers& providers() {
  static const Providers* p = new Providers;
  return *p;
}

// CNG takes ULONG lengths and writable pointers even for input; an empty
// span is passed as a pointer to this instead of a null one.
UCHAR kNothing[1] = {0};

PUCHAR input(const void* p, std::size_t n) {
  return n == 0 ? kNothing : static_cast<PUCHAR>(const_cast<void*>(p));
}

// Feeds data of any size into a hash in ULONG-sized pieces.
void hashData(BCRYPT_HASH_HANDLE h, std::span<const std::uint8_t> data, const char* what) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t left = data.size() - done;
    const ULONG n = left > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(left);
    check(cng().HashData(h, input(data.data() + done, n), n, 0), what);
    done += n;
  }
}

// One hash or HMAC over data; the hash object's memory is CNG's own, and
// destroying the object clears it.
Digest digest(BCRYPT_ALG_HANDLE alg, std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
              const char* what) {
  BCRYPT_HASH_HANDLE h = nullptr;
  check(cng().CreateHash(alg, &h, nullptr, 0, key.empty() ? nullptr : input(key.data(), key.size()),
                         static_cast<ULONG>(key.size()), 0),
        what);
  hashData(h, data, what);
  Digest out{};
  const NTSTATUS finished = cng().FinishHash(h, out.data(), static_cast<ULONG>(out.size()), 0);
  cng().DestroyHash(h);
  check(finished, what);
  return out;
}

// An HMAC key shorter than the hash's 64-byte block is padded with zero
// bytes, so the empty key and the one zero byte give the same HMAC; CNG is
// given the latter, as not every version takes a zero-length secret.
constexpr std::uint8_t kZeroKey[1] = {0};

}  // namespace

Digest sha256(std::span<const std::uint8_t> data) { return digest(providers().sha256, {}, data, "SHA-256"); }

Digest backend::hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  if (key.empty()) key = kZeroKey;
  return digest(providers().hmac, key, data, "HMAC-SHA-256");
}

Bytes pbkdf2Sha256(std::string_view password, std::span<const std::uint8_t> salt,
                   unsigned iterations, std::size_t outLen) {
  Bytes out(outLen);
  if (outLen == 0) return out;
  if (password.size() > INT_MAX || salt.size() > INT_MAX || outLen > INT_MAX ||
      iterations == 0 || iterations > INT_MAX)
    outOfRange("PBKDF2");
  // The password is the HMAC key: empty stands as one zero byte (above).
  std::span<const std::uint8_t> pass(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  if (pass.empty()) pass = kZeroKey;
  check(cng().DeriveKeyPBKDF2(providers().hmac, input(pass.data(), pass.size()), static_cast<ULONG>(pass.size()),
                              input(salt.data(), salt.size()), static_cast<ULONG>(salt.size()), iterations,
                              out.data(), static_cast<ULONG>(outLen), 0),
        "PBKDF2-HMAC-SHA-256");
  return out;
}

bool backend::randomBytes(std::span<std::uint8_t> out) {
  std::uint8_t* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    const ULONG n = left > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(left);
    if (!BCRYPT_SUCCESS(cng().GenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += n;
    left -= n;
  }
  return true;
}

// The key is expanded once here; a block then costs one call and no
// allocation. Destroying the key clears its schedule.
struct Aes256::Impl {
  BCRYPT_KEY_HANDLE key = nullptr;
  ~Impl() {
    if (key) cng().DestroyKey(key);
  }
};

Aes256::Aes256(std::span<const std::uint8_t, 32> key) : impl_(std::make_unique<Impl>()) {
  check(cng().GenerateSymmetricKey(providers().aesEcb, &impl_->key, nullptr, 0,
                                   const_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()), 0),
        "AES-256 key setup");
}

Aes256::~Aes256() = default;

namespace {

using BlockFunction = decltype(&::BCryptEncrypt);

// Copied through a local block, so in and out may be the same buffer
// whatever CNG does with overlapping ones.
void cryptBlock(BlockFunction crypt, BCRYPT_KEY_HANDLE key, const std::uint8_t in[16], std::uint8_t out[16],
                const char* what) {
  UCHAR block[16];
  std::memcpy(block, in, sizeof block);
  ULONG got = 0;
  const NTSTATUS status = crypt(key, block, sizeof block, nullptr, nullptr, 0, out, 16, &got, 0);
  wipe(block, sizeof block);
  if (!BCRYPT_SUCCESS(status) || got != 16) fatal(what, status);
}

}  // namespace

void Aes256::encryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
  cryptBlock(cng().Encrypt, impl_->key, in, out, "AES-256 encryption");
}

void Aes256::decryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
  cryptBlock(cng().Decrypt, impl_->key, in, out, "AES-256 decryption");
}

void wipe(void* p, std::size_t n) {
  if (p != nullptr && n != 0) SecureZeroMemory(p, n);
}

}  // namespace norvane::crypto
