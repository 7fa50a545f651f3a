// Adiantum as the database uses it (4096-byte blocks, 8-byte tweaks), its
// wide-block property, edge lengths, and a database file written by an
// independent implementation. Also ChaCha's batching across counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "crypto/adiantum.h"
#include "crypto/chacha.h"
#include "crypto/primitives.h"
#include "support/chacha_codes.h"

namespace norvane::crypto {
namespace {

constexpr std::size_t kDbBlock = 4096;

// Fixed pseudo-random bytes (splitmix64), so failures reproduce.
Bytes pattern(std::size_t n, std::uint64_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t z = (seed += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    out[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
  return out;
}

std::array<std::uint8_t, 32> testKey(std::uint64_t seed) {
  const Bytes b = pattern(32, seed);
  std::array<std::uint8_t, 32> key{};
  std::copy(b.begin(), b.end(), key.begin());
  return key;
}

Bytes le64(std::uint64_t v) {
  Bytes out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return out;
}

std::size_t bitDistance(const Bytes& a, const Bytes& b, std::size_t from, std::size_t to) {
  std::size_t bits = 0;
  for (std::size_t i = from; i < to; ++i) bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
  return bits;
}

// A change anywhere must reach the whole output: about half of all bits flip.
// With 32768 output bits, 40%..60% leaves a margin of over 30 standard
// deviations, while a cipher whose hash is not wired in would flip one bit
// of C_L. The last 16 bytes (C_R, or P_R) are checked on their own too.
void expectAvalanche(const Bytes& a, const Bytes& b) {
  ASSERT_EQ(a.size(), b.size());
  const std::size_t n = a.size();
  const std::size_t all = bitDistance(a, b, 0, n);
  EXPECT_GT(all, n * 8 * 2 / 5);
  EXPECT_LT(all, n * 8 * 3 / 5);
  const std::size_t head = bitDistance(a, b, 0, n - 16);
  EXPECT_GT(head, (n - 16) * 8 * 2 / 5);
  const std::size_t tail = bitDistance(a, b, n - 16, n);
  EXPECT_GT(tail, 32u);  // of 128; the mean is 64, the standard deviation under 6
}

class AdiantumTest : public ::testing::Test {
 protected:
  const std::array<std::uint8_t, 32> key_ = testKey(1);
  const Adiantum cipher_{key_};
  const Bytes plain_ = pattern(kDbBlock, 2);
  const Bytes tweak_ = le64(0x123456789000);

  Bytes encrypt(Bytes data, const Bytes& tweak) const {
    EXPECT_TRUE(cipher_.encrypt(data.data(), data.size(), tweak.data(), tweak.size()));
    return data;
  }
  Bytes decrypt(Bytes data, const Bytes& tweak) const {
    EXPECT_TRUE(cipher_.decrypt(data.data(), data.size(), tweak.data(), tweak.size()));
    return data;
  }
};

TEST_F(AdiantumTest, DatabaseBlockRoundTrips) {
  const Bytes ct = encrypt(plain_, tweak_);
  EXPECT_NE(ct, plain_);
  expectAvalanche(ct, plain_);  // the ciphertext looks nothing like the input
  EXPECT_EQ(decrypt(ct, tweak_), plain_);
  // Deterministic: same key, tweak and data give the same ciphertext, also
  // from a second object with the same key.
  const Adiantum again(key_);
  Bytes ct2 = plain_;
  ASSERT_TRUE(again.encrypt(ct2.data(), ct2.size(), tweak_.data(), tweak_.size()));
  EXPECT_EQ(ct2, ct);
}

// Positions in the bulk (first byte, a chunk edge, the last bulk byte) and in
// the 16-byte tail that goes through AES.
constexpr std::size_t kFlipBits[] = {0,
                                     7,
                                     1024 * 8 - 1,
                                     1024 * 8,
                                     2047 * 8 + 3,
                                     (kDbBlock - 17) * 8 + 7,
                                     (kDbBlock - 16) * 8,
                                     (kDbBlock - 1) * 8 + 7};

Bytes flipBit(Bytes b, std::size_t bit) {
  b[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  return b;
}

TEST_F(AdiantumTest, OnePlaintextBitChangesTheWholeCiphertext) {
  const Bytes ct = encrypt(plain_, tweak_);
  for (std::size_t bit : kFlipBits) {
    SCOPED_TRACE("plaintext bit " + std::to_string(bit));
    expectAvalanche(encrypt(flipBit(plain_, bit), tweak_), ct);
  }
}

TEST_F(AdiantumTest, OneCiphertextBitChangesTheWholePlaintext) {
  const Bytes ct = encrypt(plain_, tweak_);
  for (std::size_t bit : kFlipBits) {
    SCOPED_TRACE("ciphertext bit " + std::to_string(bit));
    expectAvalanche(decrypt(flipBit(ct, bit), tweak_), plain_);
  }
}

TEST_F(AdiantumTest, OneTweakBitChangesTheWholeCiphertext) {
  const Bytes ct = encrypt(plain_, tweak_);
  for (std::size_t bit = 0; bit < tweak_.size() * 8; ++bit) {
    SCOPED_TRACE("tweak bit " + std::to_string(bit));
    const Bytes otherTweak = flipBit(tweak_, bit);
    const Bytes ct2 = encrypt(plain_, otherTweak);
    expectAvalanche(ct2, ct);
    EXPECT_EQ(decrypt(ct2, otherTweak), plain_);
  }
}

TEST_F(AdiantumTest, KeyMatters) {
  const Adiantum other(testKey(99));
  Bytes ct2 = plain_;
  ASSERT_TRUE(other.encrypt(ct2.data(), ct2.size(), tweak_.data(), tweak_.size()));
  expectAvalanche(ct2, encrypt(plain_, tweak_));
}

// Lengths around the 16-byte AES block, the 16-byte NH unit, the 64-byte
// ChaCha block, its 256-byte batches and the 1024-byte NH chunk; tweak
// lengths around Poly1305's 16-byte block.
TEST_F(AdiantumTest, RoundTripsAcrossLengthsAndTweakSizes) {
  const std::size_t lengths[] = {16,  17,  31,  32,  33,  79,   80,   81,   271,  272,
                                 273, 1039, 1040, 1041, 1055, 2064, 4095, 4096, 4097, 65536};
  const std::size_t tweakLengths[] = {0, 1, 8, 15, 16, 17, 32, 100};
  for (std::size_t len : lengths) {
    for (std::size_t tlen : tweakLengths) {
      SCOPED_TRACE("length " + std::to_string(len) + ", tweak " + std::to_string(tlen));
      const Bytes pt = pattern(len, len * 131 + tlen);
      const Bytes tweak = pattern(tlen, 7 + tlen);
      const Bytes ct = encrypt(pt, tweak);
      ASSERT_EQ(ct.size(), len);
      EXPECT_NE(ct, pt);
      EXPECT_EQ(decrypt(ct, tweak), pt);
      // The last byte of the message changes the first bytes of the output.
      const Bytes ct2 = encrypt(flipBit(pt, len * 8 - 1), tweak);
      EXPECT_NE(Bytes(ct2.begin(), ct2.begin() + 16), Bytes(ct.begin(), ct.begin() + 16));
    }
  }
}

TEST_F(AdiantumTest, EmptyTweakMayBeNull) {
  Bytes a = plain_, b = plain_;
  const Bytes empty;
  ASSERT_TRUE(cipher_.encrypt(a.data(), a.size(), nullptr, 0));
  ASSERT_TRUE(cipher_.encrypt(b.data(), b.size(), empty.data(), 0));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(cipher_.decrypt(a.data(), a.size(), nullptr, 0));
  EXPECT_EQ(a, plain_);
}

TEST_F(AdiantumTest, RejectsShortInputUntouched) {
  for (std::size_t len = 0; len < 16; ++len) {
    SCOPED_TRACE("length " + std::to_string(len));
    Bytes buf = pattern(16, 5);
    const Bytes before = buf;
    EXPECT_FALSE(cipher_.encrypt(buf.data(), len, tweak_.data(), tweak_.size()));
    EXPECT_FALSE(cipher_.decrypt(buf.data(), len, tweak_.data(), tweak_.size()));
    EXPECT_EQ(buf, before);
  }
}

// reference.db was enciphered by another implementation: each 4096-byte
// block under the same key, tweak = the block's file offset as 8 LE bytes.
// Read and rewritten on every ChaCha12 code the machine has.
TEST(AdiantumReferenceDb, DecryptsAndReenciphersBitForBit) {
  const std::string path = std::string(NORVANE_TESTDATA) + "/adiantum/reference-db/reference.db";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 2 * kDbBlock);

  Bytes keyBytes;
  ASSERT_TRUE(fromHex("46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893", keyBytes));
  const Adiantum cipher(std::span<const std::uint8_t, 32>(keyBytes.data(), 32));

  testing::onEveryChaChaCode([&] {
    Bytes plain = file;
    for (std::size_t off = 0; off < plain.size(); off += kDbBlock) {
      const Bytes tweak = le64(off);
      ASSERT_TRUE(cipher.decrypt(plain.data() + off, kDbBlock, tweak.data(), tweak.size()));
    }

    // The SQLite header: magic, page size 4096 (big-endian), and
    // user_version 0xBADDB at offset 60.
    EXPECT_EQ(std::memcmp(plain.data(), "SQLite format 3\0", 16), 0);
    EXPECT_EQ(plain[16] << 8 | plain[17], 4096);
    EXPECT_EQ(plain[60] << 24 | plain[61] << 16 | plain[62] << 8 | plain[63], 0xBADDB);
    const std::string text(plain.begin(), plain.end());
    EXPECT_NE(text.find("CREATE TABLE users"), std::string::npos);
    // Page 2 is the table's leaf page (type 0x0d) holding its three rows.
    EXPECT_EQ(plain[kDbBlock], 0x0d);
    EXPECT_EQ(plain[kDbBlock + 3] << 8 | plain[kDbBlock + 4], 3);
    const std::string page2 = text.substr(kDbBlock);
    for (const char* name : {"go", "zig", "whatever"})
      EXPECT_NE(page2.find(name), std::string::npos) << name;

    Bytes again = plain;
    for (std::size_t off = 0; off < again.size(); off += kDbBlock) {
      const Bytes tweak = le64(off);
      ASSERT_TRUE(cipher.encrypt(again.data() + off, kDbBlock, tweak.data(), tweak.size()));
    }
    EXPECT_EQ(again, file);
  });
}

// One call over many blocks must equal block-by-block calls: this checks
// the four- and eight-block batches, the short tail and the carry from
// counter word 12 into word 13, which no published vector reaches. Calls
// shorter than 512 bytes always run the four-block code.
TEST(ChaCha12Batching, LongCallsMatchSingleBlocks) {
  testing::onEveryChaChaCode([] {
    const Bytes key = pattern(32, 11);
    const Bytes nonce = pattern(24, 12);
    const std::uint64_t starts[] = {0, 1, 3, 0xfffffffeULL, 0xffffffffULL, 0x1fffffffdULL,
                                    0xfffffffffffffffeULL};
    const std::size_t lengths[] = {1, 63, 64, 65, 255, 256, 257, 511, 512, 513, 640, 1000, 4080};
    for (std::uint64_t start : starts) {
      for (std::size_t len : lengths) {
        SCOPED_TRACE("counter " + std::to_string(start) + ", " + std::to_string(len) + " bytes");
        Bytes whole(len, 0);
        xchacha12Xor(key.data(), nonce.data(), start, whole.data(), whole.size());
        Bytes pieces(len, 0);
        for (std::size_t off = 0; off < len; off += 64) {
          xchacha12Xor(key.data(), nonce.data(), start + off / 64, pieces.data() + off,
                       std::min<std::size_t>(64, len - off));
        }
        EXPECT_EQ(whole, pieces);

        Bytes orig(len, 0);
        chacha12Xor(key.data(), 32, nonce.data(), start, orig.data(), orig.size());
        Bytes origPieces(len, 0);
        for (std::size_t off = 0; off < len; off += 64) {
          chacha12Xor(key.data(), 32, nonce.data(), start + off / 64, origPieces.data() + off,
                      std::min<std::size_t>(64, len - off));
        }
        EXPECT_EQ(orig, origPieces);
      }
    }
  });
}

// Keystream blocks across the 2^32 boundary are distinct, so word 13 does
// take part (a lost carry would repeat block 0's keystream at 2^32).
TEST(ChaCha12Batching, CounterUsesBothWords) {
  const Bytes key = pattern(32, 21);
  const std::uint8_t nonce[8] = {};
  Bytes low(64, 0), high(64, 0);
  chacha12Xor(key.data(), 32, nonce, 0, low.data(), 64);
  chacha12Xor(key.data(), 32, nonce, std::uint64_t{1} << 32, high.data(), 64);
  EXPECT_NE(low, high);
  Bytes batch(256, 0);  // lanes 2 and 3 wrap to 2^32 and 2^32 + 1
  chacha12Xor(key.data(), 32, nonce, 0xfffffffeULL, batch.data(), batch.size());
  EXPECT_EQ(Bytes(batch.begin() + 128, batch.begin() + 192), high);
}

}  // namespace
}  // namespace norvane::crypto
