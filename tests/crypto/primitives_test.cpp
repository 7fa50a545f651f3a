// The primitives facade: published known answers for the hashes and KDF, and
// the behaviour of randomBytes, hex conversion and wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The parentheses matter: braces would build a two-byte list of n and b instead of n copies of b.
Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

// Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value; bad
// input fails the test but still returns out.
Bytes hex(std::string_view h) {
  Bytes out;
  EXPECT_TRUE(fromHex(h, out)) << h;
  return out;
}

// FIPS 180-2 examples and the one-million-'a' message.
TEST(Sha256Test, KnownAnswers) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The lengths reach different padding cases. The 56-byte message has no room left in its 64-byte
  // block for the 9 bytes of minimum padding, so it needs a second block; a million bytes is
  // exactly 15625 blocks, so the padding gets a block of its own.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message of " + std::to_string(c.message.size()) + " bytes");
    EXPECT_EQ(toHex(sha256(c.message)), c.digest) << "string_view overload";
    const Bytes b = bytesOf(c.message);
    EXPECT_EQ(toHex(sha256(std::span<const std::uint8_t>(b))), c.digest) << "span overload";
  }
}

// RFC 4231 test cases 1-7 (case 5 publishes only the first 128 bits), plus
// the empty key and message.
TEST(HmacSha256Test, Rfc4231) {
  struct Case {
    const char* name;
    Bytes key;
    Bytes data;
    const char* mac;
  };
  // Despite its name this is the data of case 7; the key there is 131 bytes of 0xaa, longer than
  // the 64-byte block, so HMAC hashes it first.
  const std::string longKeyText =
      "This is a test using a larger than block-size key and a larger than block-size data. The "
      "key needs to be hashed before being used by the HMAC algorithm.";
  const Case cases[] = {
      {"1", repeat(0x0b, 20), bytesOf("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", repeat(0xaa, 20), repeat(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), repeat(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5 (truncated)", repeat(0x0c, 20), bytesOf("Test With Truncation"),
       "a3b6167473100ee06e0c796c2955552b"},
      {"6", repeat(0xaa, 131), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", repeat(0xaa, 131), bytesOf(longKeyText),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"empty key and message", Bytes{}, Bytes{},
       "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("case ") + c.name);
    const std::string mac = toHex(hmacSha256(c.key, c.data));
    const std::string want = c.mac;
    // Compares only as many digits as the vector gives: 32 for case 5 and 64 for the others. A MAC
    // that came out too short would still fail.
    EXPECT_EQ(mac.substr(0, want.size()), want);
  }
}

// PBKDF2-HMAC-SHA256 vectors published in RFC 7914, section 11.
TEST(Pbkdf2Sha256Test, Rfc7914) {
  struct Case {
    const char* password;
    const char* salt;
    unsigned iterations;
    const char* key;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password) + " / " + c.salt);
    const Bytes salt = bytesOf(c.salt);
    // 64 bytes take two SHA-256 outputs, so this also covers the second block of the derivation;
    // the 20 bytes below are cut from the first.
    EXPECT_EQ(toHex(pbkdf2Sha256(c.password, salt, c.iterations, 64)), c.key);
    // A shorter output is a prefix of the longer one.
    EXPECT_EQ(toHex(pbkdf2Sha256(c.password, salt, c.iterations, 20)),
              std::string(c.key).substr(0, 40));
  }
  // Asking for zero bytes gives an empty result.
  EXPECT_TRUE(pbkdf2Sha256("passwd", bytesOf("salt"), 1, 0).empty());
}

TEST(CryptoRandomTest, OutputsDifferAndFillTheBuffer) {
  constexpr int kDraws = 8;
  std::vector<Bytes> draws;
  for (int i = 0; i < kDraws; ++i) {
    Bytes b(32, 0);
    ASSERT_TRUE(randomBytes(b));
    draws.push_back(b);
  }
  // Sorting puts equal draws next to each other, so adjacent_find reaching the end means all eight
  // differ.
  std::sort(draws.begin(), draws.end());
  EXPECT_EQ(std::adjacent_find(draws.begin(), draws.end()), draws.end()) << "repeated output";
  for (const Bytes& b : draws) EXPECT_NE(b, Bytes(32, 0));

  // A large request is filled to its end, not just its start.
  Bytes big(1 << 16, 0);
  ASSERT_TRUE(randomBytes(big));
  // The buffer started as zeros, so a fill that stopped early would leave the last 32 bytes zero.
  EXPECT_NE(Bytes(big.end() - 32, big.end()), Bytes(32, 0));

  // An empty span counts as success.
  EXPECT_TRUE(randomBytes(std::span<std::uint8_t>()));
}

TEST(HexTest, EncodesLowercase) {
  EXPECT_EQ(toHex(Bytes{}), "");
  EXPECT_EQ(toHex(Bytes{0x00, 0x01, 0x7f, 0x80, 0x9a, 0xab, 0xff}), "00017f809aabff");
}

TEST(HexTest, RoundTripsEveryByte) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = toHex(all);
  ASSERT_EQ(text.size(), 512u);
  for (int i = 0; i < 256; ++i) {
    char want[3];
    // Two digits and the terminating NUL fill want exactly.
    std::snprintf(want, sizeof want, "%02x", i);
    EXPECT_EQ(text.substr(2 * i, 2), want);
  }
  Bytes back;
  ASSERT_TRUE(fromHex(text, back));
  EXPECT_EQ(back, all);
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // back still holds the 256 bytes of the first call, so this also shows that fromHex replaces the
  // old content instead of adding to it.
  ASSERT_TRUE(fromHex(upper, back));
  EXPECT_EQ(back, all);
}

// Every possible character in each position of a pair: accepted exactly
// when it is a hex digit, with the right value.
TEST(HexTest, AcceptsExactlyTheHexDigits) {
  for (int c = 0; c < 256; ++c) {
    // Where char is signed, values from 128 up become negative here, so fromHex must cope with
    // those as well.
    const char ch = static_cast<char>(c);
    const bool isHex = std::isxdigit(c) != 0;
    // Both cases of a letter give the same value: 'b' and 'B' are 11.
    const int value = !isHex ? -1 : std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    for (bool first : {true, false}) {
      SCOPED_TRACE("character " + std::to_string(c) + (first ? " first" : " second"));
      // Braces make a string of these two characters; parentheses would read the first one as a
      // repeat count.
      const std::string text = first ? std::string{ch, '5'} : std::string{'5', ch};
      // One digit of each pair is 5, so no successful call can produce 0xee, and finding it
      // afterwards means out was not touched.
      Bytes out{0xee};
      ASSERT_EQ(fromHex(text, out), isHex);
      if (isHex) {
        ASSERT_EQ(out.size(), 1u);
        // The shift binds tighter than the or: 'b' first gives 11 << 4 | 5 = 0xb5, and second
        // gives 5 << 4 | 11 = 0x5b.
        EXPECT_EQ(out[0], first ? value << 4 | 5 : 5 << 4 | value);
      } else {
        EXPECT_EQ(out, Bytes{0xee}) << "output changed on failure";
      }
    }
  }
}

TEST(HexTest, RejectsOddLengthAndNonHex) {
  // Prefixes, signs, spaces and line ends are refused, not skipped, and so are bytes above 0x7f.
  const char* bad[] = {
      // odd length, even when every character is a digit
      "0", "abc", "00f", "12345",
      // even length with a character that is not a digit
      "0x00", "zz", "12 4", " 0", "0g", "-1", "ab\r\n", "\xc3\xa9"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Bytes out{1, 2, 3};
    EXPECT_FALSE(fromHex(text, out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
  }
  Bytes out{1};
  // The explicit length 2 takes in the NUL, so the length is even and the NUL itself has to be
  // refused.
  EXPECT_FALSE(fromHex(std::string_view("0\0", 2), out)) << "embedded NUL";
  // Empty text is valid and clears the byte out held before.
  EXPECT_TRUE(fromHex("", out));
  EXPECT_TRUE(out.empty());
}

TEST(CryptoWipeTest, ZeroesTheWholeRange) {
  Bytes buf(100, 0xa5);
  // Wipes bytes 10 to 89; the ten bytes on either side must keep 0xa5, which would show a write
  // outside the range.
  wipe(buf.data() + 10, 80);
  for (std::size_t i = 0; i < buf.size(); ++i)
    EXPECT_EQ(buf[i], (i >= 10 && i < 90) ? 0 : 0xa5) << "byte " << i;
  wipe(nullptr, 0);  // allowed, does nothing
}

}  // namespace
}  // namespace norvane::crypto
