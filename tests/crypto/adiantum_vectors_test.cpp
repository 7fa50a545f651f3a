// Known-answer tests: every vector in tests/testdata/adiantum/*.json.
//
// Each test walks one file and checks each vector in both directions where
// the primitive has two; those over ChaCha12 do it on every ChaCha12 code
// the machine has (support/chacha_codes.h). A vector of an unexpected shape
// fails rather than being skipped, so a file can't quietly stop being
// checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "crypto/adiantum.h"
#include "crypto/chacha.h"
#include "crypto/nh.h"
#include "crypto/poly1305.h"
#include "crypto/primitives.h"
#include "support/chacha_codes.h"

namespace norvane::crypto {
namespace {

using nlohmann::json;

// Every failure path records a test failure and returns a value of size 0, so the caller's loop
// does not run but the test still fails.
json loadVectors(const std::string& file) {
  const std::string path = std::string(NORVANE_TESTDATA) + "/adiantum/" + file;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  // Without exceptions, malformed JSON becomes a discarded value. That is not an object, so the
  // next check catches it as well.
  json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  // An empty list counts as a failure, because a loop over no vectors would otherwise pass without
  // checking anything.
  if (!doc.is_object() || !doc.contains("vectors") || !doc["vectors"].is_array() ||
      doc["vectors"].empty()) {
    ADD_FAILURE() << path << " has no vectors";
    return json::array();
  }
  return doc["vectors"];
}

// The index finds the vector in its file even when name and source are absent and show as a
// question mark.
std::string label(const json& v, std::size_t index) {
  std::ostringstream s;
  s << "vector #" << index << " \"" << v.value("name", "?") << "\" from " << v.value("source", "?");
  return s.str();
}

// A hex field; a missing or malformed one is a failure of the vector file.
Bytes hexField(const json& v, const char* name) {
  Bytes out;
  const auto it = v.find(name);
  if (it == v.end() || !it->is_string()) {
    // The caller goes on with an empty value. Size assertions stop it for keys and nonces, but an
    // empty tweak or message is valid input, so there this recorded failure is the only sign.
    ADD_FAILURE() << "missing field " << name;
  } else if (!fromHex(it->get<std::string>(), out)) {
    ADD_FAILURE() << "field " << name << " is not hex";
  }
  return out;
}

std::uint64_t counterField(const json& v) {
  const auto it = v.find("counter");
  // The parser stores non-negative integers as unsigned, so -1 and 1.5 are both turned away here,
  // while values up to 2^64 - 1 keep full precision.
  if (it == v.end() || !it->is_number_unsigned()) {
    ADD_FAILURE() << "missing or negative counter";
    return 0;
  }
  return it->get<std::uint64_t>();
}

// "" when equal, else where the first difference is; keeps the failure
// message readable for 4 KiB messages.
std::string diff(const Bytes& got, const Bytes& want) {
  if (got == want) return "";
  std::ostringstream s;
  if (got.size() != want.size()) s << "length " << got.size() << " vs " << want.size() << "; ";
  const auto n = std::min(got.size(), want.size());
  // Only the common length is compared, so the shorter buffer is never read past its end.
  const auto first = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), want.begin()).first -
      got.begin());
  s << "first difference at byte " << first;
  // When one value is a prefix of the other there is no byte pair to print. Three bytes against
  // five with the same start give "length 3 vs 5; first difference at byte 3".
  if (first < n)
    s << ": got " << toHex(std::span(got).subspan(first, 1)) << ", want "
      << toHex(std::span(want).subspan(first, 1));
  return s.str();
}

template <std::size_t N>
std::span<const std::uint8_t, N> fixed(const Bytes& b) {
  // The length is not checked here: b must hold at least N bytes, which callers assert first. The
  // span is only a view, so b must also outlive it.
  return std::span<const std::uint8_t, N>(b.data(), N);
}

TEST(AdiantumVectors, EncryptAndDecryptEveryVector) {
  testing::onEveryChaChaCode([] {
    const json vectors = loadVectors("adiantum_xchacha12_aes.json");
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      const json& v = vectors[i];
      SCOPED_TRACE(label(v, i));
      const Bytes key = hexField(v, "key"), tweak = hexField(v, "tweak"),
                  pt = hexField(v, "plaintext"), ct = hexField(v, "ciphertext");
      // Must come before fixed<32>, which would otherwise span past a short key. A failed ASSERT
      // leaves only this lambda, not the enclosing test body.
      ASSERT_EQ(key.size(), 32u);
      ASSERT_EQ(pt.size(), ct.size());
      const Adiantum cipher(fixed<32>(key));

      Bytes buf = pt;
      ASSERT_TRUE(cipher.encrypt(buf.data(), buf.size(), tweak.data(), tweak.size()));
      EXPECT_EQ(diff(buf, ct), "") << "encrypt";

      // Starts from the file's ciphertext and not from the result above, so a wrong encrypt can't
      // hide or cause a decrypt failure.
      buf = ct;
      ASSERT_TRUE(cipher.decrypt(buf.data(), buf.size(), tweak.data(), tweak.size()));
      EXPECT_EQ(diff(buf, pt), "") << "decrypt";
    }
  });
}

TEST(XChaCha12Vectors, KeystreamAndEncryptVectors) {
  testing::onEveryChaChaCode([] {
    const json vectors = loadVectors("xchacha12.json");
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      const json& v = vectors[i];
      SCOPED_TRACE(label(v, i));
      const Bytes key = hexField(v, "key"), nonce = hexField(v, "nonce");
      const std::uint64_t counter = counterField(v);
      ASSERT_EQ(key.size(), 32u);
      ASSERT_EQ(nonce.size(), 24u);
      const std::string kind = v.value("kind", "");
      Bytes input, expected;
      if (kind == "keystream") {
        expected = hexField(v, "keystream");
        // The cipher XORs its keystream into the buffer, so a buffer of zeros comes out as the
        // keystream itself.
        input.assign(expected.size(), 0);
      } else if (kind == "encrypt") {
        input = hexField(v, "plaintext");
        expected = hexField(v, "ciphertext");
      } else {
        // Recorded without ending the pass, so the remaining vectors are still checked.
        ADD_FAILURE() << "unknown kind \"" << kind << "\"";
        continue;
      }
      ASSERT_EQ(input.size(), expected.size());

      Bytes buf = input;
      xchacha12Xor(key.data(), nonce.data(), counter, buf.data(), buf.size());
      EXPECT_EQ(diff(buf, expected), "");
      // The same call undoes it.
      xchacha12Xor(key.data(), nonce.data(), counter, buf.data(), buf.size());
      EXPECT_EQ(diff(buf, input), "");
    }
  });
}

TEST(ChaCha12Vectors, KeystreamFor32And16ByteKeys) {
  testing::onEveryChaChaCode([] {
    const json vectors = loadVectors("chacha12.json");
    // Counted afresh in each pass, so every ChaCha12 code has to meet both key sizes by itself.
    std::map<std::size_t, int> keySizes;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      const json& v = vectors[i];
      SCOPED_TRACE(label(v, i));
      ASSERT_EQ(v.value("kind", ""), "keystream");
      const Bytes key = hexField(v, "key"), nonce = hexField(v, "nonce"),
                  expected = hexField(v, "keystream");
      ASSERT_TRUE(key.size() == 32 || key.size() == 16);
      ASSERT_EQ(nonce.size(), 8u);
      ++keySizes[key.size()];

      Bytes buf(expected.size(), 0);
      // Unlike the XChaCha12 call, this one takes the key length, which tells the 16-byte form
      // from the 32-byte one.
      chacha12Xor(key.data(), key.size(), nonce.data(), counterField(v), buf.data(), buf.size());
      EXPECT_EQ(diff(buf, expected), "");
    }
    // Both key forms must actually have been exercised.
    EXPECT_GT(keySizes[32], 0);
    EXPECT_GT(keySizes[16], 0);
  });
}

TEST(NhVectors, HashOfEachChunk) {
  const json vectors = loadVectors("nh.json");
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const json& v = vectors[i];
    SCOPED_TRACE(label(v, i));
    const Bytes key = hexField(v, "key"), msg = hexField(v, "message"),
                expected = hexField(v, "hash");
    ASSERT_EQ(key.size(), kNhKeyBytes);
    ASSERT_EQ(msg.size() % 16, 0u);
    // Rounds up, so a partial last chunk gets its own 32-byte hash. With 1024-byte chunks, a
    // 1040-byte message makes 2 chunks, the second of 16 bytes, and 64 bytes of hash. An empty
    // message makes none and expects an empty hash.
    const std::size_t chunks = (msg.size() + kNhChunkBytes - 1) / kNhChunkBytes;
    ASSERT_EQ(expected.size(), 32 * chunks);

    Bytes got(expected.size());
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t off = c * kNhChunkBytes;
      // The last chunk is passed at its true length and not padded here; the check above keeps
      // that length a multiple of 16.
      nhChunk(key.data(), msg.data() + off, std::min(kNhChunkBytes, msg.size() - off),
              got.data() + 32 * c);
    }
    EXPECT_EQ(diff(got, expected), "");
  }
}

TEST(NhPoly1305Vectors, HashOfEveryMessage) {
  const json vectors = loadVectors("nhpoly1305.json");
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const json& v = vectors[i];
    SCOPED_TRACE(label(v, i));
    const Bytes key = hexField(v, "key"), msg = hexField(v, "message"),
                expected = hexField(v, "hash");
    ASSERT_EQ(key.size(), 16 + kNhKeyBytes);
    ASSERT_EQ(expected.size(), 16u);

    Bytes got(16);
    // The key field is two keys in a row: 16 bytes for the polynomial, then the NH key. The
    // message may have any length here, unlike in the NH test, which calls the chunk function
    // directly.
    nhPoly1305(key.data(), key.data() + 16, msg.data(), msg.size(), got.data());
    EXPECT_EQ(diff(got, expected), "");
  }
}

// The polynomial plus s, added here the way poly1305Mac does it.
Bytes addMod128(const Bytes& a, const Bytes& b) {
  Bytes out(16);
  unsigned carry = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Bytes are added from the least significant up. The sum is at most 255 + 255 + 1 = 511, so
    // the carry is 0 or 1: 0xff + 0x02 stores 0x01 and carries 1. The carry out of the last byte
    // is dropped, which gives the reduction modulo 2^128.
    const unsigned sum = a[i] + b[i] + carry;
    out[i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  return out;
}

TEST(Poly1305Vectors, OneShotMacAndIncrementalPolynomial) {
  const json vectors = loadVectors("poly1305.json");
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const json& v = vectors[i];
    SCOPED_TRACE(label(v, i));
    const Bytes r = hexField(v, "r"), s = hexField(v, "s"), msg = hexField(v, "message"),
                expected = hexField(v, "mac");
    ASSERT_EQ(r.size(), 16u);
    ASSERT_EQ(s.size(), 16u);
    ASSERT_EQ(expected.size(), 16u);

    Bytes mac(16);
    poly1305Mac(r.data(), s.data(), msg.data(), msg.size(), mac.data());
    EXPECT_EQ(diff(mac, expected), "") << "poly1305Mac";

    // The class the Adiantum hashes use: whole blocks first, then the rest,
    // and again after reset() to show it starts from zero.
    Poly1305 poly(r.data());
    for (int round = 0; round < 2; ++round) {
      // A 34-byte message goes in as 2 whole blocks and then 2 bytes through update; a multiple of
      // 16 leaves update with nothing to add.
      const std::size_t whole = msg.size() / 16;
      poly.blocks(msg.data(), whole);
      poly.update(msg.data() + 16 * whole, msg.size() - 16 * whole);
      Bytes h(16);
      poly.finish(h.data());
      // finish gives the polynomial without s, so s is added before comparing with the full MAC.
      EXPECT_EQ(diff(addMod128(h, s), expected), "") << "Poly1305 class, round " << round;
      poly.reset();
    }
  }
}

TEST(Aes256EcbVectors, EncryptAndDecryptEveryBlock) {
  const json vectors = loadVectors("aes256_ecb.json");
  // Objects are reused across vectors sharing a key, as Adiantum reuses its
  // one AES object for every block.
  std::map<Bytes, std::unique_ptr<Aes256>> ciphers;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const json& v = vectors[i];
    SCOPED_TRACE(label(v, i));
    const Bytes key = hexField(v, "key"), pt = hexField(v, "plaintext"),
                ct = hexField(v, "ciphertext");
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(pt.size(), 16u);
    ASSERT_EQ(ct.size(), 16u);
    // Looking up a new key inserts an empty pointer, which the next line fills; a repeated key
    // finds the existing object. Bytes is the map key, so equal contents match.
    auto& cipher = ciphers[key];
    if (!cipher) cipher = std::make_unique<Aes256>(fixed<32>(key));

    Bytes out(16);
    cipher->encryptBlock(pt.data(), out.data());
    EXPECT_EQ(diff(out, ct), "") << "encrypt";

    Bytes buf = ct;  // in place
    // Input and output are the same buffer here, while encryption above uses two, so both ways of
    // calling the block functions are covered.
    cipher->decryptBlock(buf.data(), buf.data());
    EXPECT_EQ(diff(buf, pt), "") << "decrypt";
  }
}

}  // namespace
}  // namespace norvane::crypto
