// Adiantum: hash, encrypt one AES block, stream-encrypt the rest, hash again.
//
// A message P is split into the bulk P_L (all but the last 16 bytes) and the
// tail P_R. With H(T, X) = Poly1305_KT(le128(8|X|) || T) + NHPoly1305_KM(X)
// mod 2^128:
//   P_M = P_R + H(T, P_L)
//   C_M = AES_KE(P_M)
//   C_L = P_L ^ XChaCha12_K(nonce = C_M || 1 || 0^7)
//   C_R = C_M - H(T, C_L)
// Every ciphertext bit depends on every plaintext bit, and decryption runs the
// same steps backwards. Nothing is allocated per call.
#include "crypto/adiantum.h"

#include <cstring>

#include "crypto/chacha.h"
#include "crypto/nh.h"

namespace norvane::crypto {
namespace {

using u128 = unsigned __int128;

constexpr std::size_t kBlock = 16;
// Subkeys, in keystream order: K_E (AES), K_T (tweak hash), K_M (NHPoly1305's
// Poly1305), then the NH key.
constexpr std::size_t kAesKeyOffset = 0;
constexpr std::size_t kTweakKeyOffset = 32;
constexpr std::size_t kMsgKeyOffset = 48;
constexpr std::size_t kNhKeyOffset = 64;
constexpr std::size_t kDerivedBytes = kNhKeyOffset + kNhKeyBytes;

u128 load128(const std::uint8_t* p) {
  u128 v = 0;
  for (int i = 15; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store128(std::uint8_t* p, u128 v) {
  for (int i = 0; i < 16; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

struct Adiantum::Keys {
  Aes256 aes;
  Poly1305 tweakPoly;  // K_T, never fed: each call hashes with a copy
  std::uint8_t streamKey[32];
  std::uint8_t msgPolyKey[16];
  std::uint8_t nhKey[kNhKeyBytes];

  Keys(const std::uint8_t* key, const std::uint8_t* derived)
      : aes(std::span<const std::uint8_t, 32>(derived + kAesKeyOffset, 32)),
        tweakPoly(derived + kTweakKeyOffset) {
    std::memcpy(streamKey, key, sizeof streamKey);
    std::memcpy(msgPolyKey, derived + kMsgKeyOffset, sizeof msgPolyKey);
    std::memcpy(nhKey, derived + kNhKeyOffset, sizeof nhKey);
  }

  ~Keys() {
    wipe(streamKey, sizeof streamKey);
    wipe(msgPolyKey, sizeof msgPolyKey);
    wipe(nhKey, sizeof nhKey);
  }

  // The tweak half of H, which is the same for P_L and C_L as only their
  // length enters it.
  u128 tweakHash(std::size_t bulkLen, const std::uint8_t* tweak, std::size_t tweakLen) const {
    std::uint8_t buf[kBlock];
    store128(buf, static_cast<u128>(bulkLen) * 8);
    Poly1305 poly = tweakPoly;
    poly.blocks(buf, 1);
    poly.update(tweak, tweakLen);
    poly.finish(buf);
    const u128 h = load128(buf);
    wipe(buf, sizeof buf);
    return h;
  }

  u128 messageHash(const std::uint8_t* bulk, std::size_t bulkLen) const {
    std::uint8_t buf[kBlock];
    nhPoly1305(msgPolyKey, nhKey, bulk, bulkLen, buf);
    const u128 h = load128(buf);
    wipe(buf, sizeof buf);
    return h;
  }

  void streamXor(const std::uint8_t cm[kBlock], std::uint8_t* bulk, std::size_t bulkLen) const {
    std::uint8_t nonce[24] = {};
    std::memcpy(nonce, cm, kBlock);
    nonce[kBlock] = 1;
    xchacha12Xor(streamKey, nonce, 0, bulk, bulkLen);
  }
};

Adiantum::Adiantum(std::span<const std::uint8_t, 32> key) {
  std::uint8_t derived[kDerivedBytes] = {};
  const std::uint8_t nonce[24] = {1};
  xchacha12Xor(key.data(), nonce, 0, derived, sizeof derived);
  keys_ = std::make_unique<Keys>(key.data(), derived);
  wipe(derived, sizeof derived);
}

Adiantum::~Adiantum() = default;

bool Adiantum::encrypt(std::uint8_t* data, std::size_t len, const std::uint8_t* tweak,
                       std::size_t tweakLen) const {
  if (len < kBlock) return false;
  const Keys& k = *keys_;
  const std::size_t bulkLen = len - kBlock;
  std::uint8_t* tail = data + bulkLen;

  const u128 ht = k.tweakHash(bulkLen, tweak, tweakLen);
  std::uint8_t block[kBlock];
  store128(block, load128(tail) + ht + k.messageHash(data, bulkLen));  // P_M
  k.aes.encryptBlock(block, block);                                     // C_M
  k.streamXor(block, data, bulkLen);                                    // C_L
  store128(tail, load128(block) - ht - k.messageHash(data, bulkLen));   // C_R
  wipe(block, sizeof block);
  return true;
}

bool Adiantum::decrypt(std::uint8_t* data, std::size_t len, const std::uint8_t* tweak,
                       std::size_t tweakLen) const {
  if (len < kBlock) return false;
  const Keys& k = *keys_;
  const std::size_t bulkLen = len - kBlock;
  std::uint8_t* tail = data + bulkLen;

  const u128 ht = k.tweakHash(bulkLen, tweak, tweakLen);
  std::uint8_t block[kBlock];
  store128(block, load128(tail) + ht + k.messageHash(data, bulkLen));   // C_M
  k.streamXor(block, data, bulkLen);                                    // P_L
  k.aes.decryptBlock(block, block);                                     // P_M
  store128(tail, load128(block) - ht - k.messageHash(data, bulkLen));   // P_R
  wipe(block, sizeof block);
  return true;
}

}  // namespace norvane::crypto
