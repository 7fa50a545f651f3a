// Tokens, pairing codes, the texts they are compared as, and the rules for
// times and stored texts: pure functions, no database.
#include <gtest/gtest.h>

#include <set>

#include "cloud/secrets.h"
#include "cloud/service.h"
#include "cloud/text_rules.h"
#include "cloud/utc_time.h"

namespace norvane::cloud {
namespace {

TEST(CloudSecrets, TokensAre32RandomBytesInBase64url) {
  ASSERT_TRUE(sodiumReady());
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string t = newToken();
    ASSERT_EQ(t.size(), 43u) << t;
    EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << t;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(CloudSecrets, PairingCodesUseEveryLetterOfTheAlphabetAndNoOther) {
  ASSERT_TRUE(sodiumReady());
  std::set<char> used;
  for (int i = 0; i < 500; ++i) {
    const std::string code = newPairingCode();
    ASSERT_EQ(code.size(), kPairingCodeLength);
    for (char c : code) {
      EXPECT_NE(kPairingCodeAlphabet.find(c), std::string_view::npos) << code;
      used.insert(c);
    }
  }
  // 4,000 draws over 31 letters: every one comes up.
  EXPECT_EQ(used.size(), kPairingCodeAlphabet.size());
  for (char lookalike : std::string("0O1IL")) EXPECT_FALSE(used.count(lookalike)) << lookalike;
}

TEST(CloudSecrets, TypedCodesAreComparedInUpperCaseWithoutSpacesOrDashes) {
  const struct {
    const char* typed;
    const char* compared;
  } cases[] = {
      {"K7QMZP3X", "K7QMZP3X"},   {"k7qm-zp3x", "K7QMZP3X"}, {" K7QM ZP3X ", "K7QMZP3X"},
      {"k-7-q-m zp3x", "K7QMZP3X"}, {"K7QM\tZP3X", "K7QM\tZP3X"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalisedCode(c.typed), c.compared) << c.typed;
}

TEST(CloudSecrets, PasswordsAreArgon2idStrings) {
  ASSERT_TRUE(sodiumReady());
  auto h = hashPassword("correct horse");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->rfind("$argon2id$", 0), 0u) << *h;
  EXPECT_EQ(h->find("correct"), std::string::npos);
  EXPECT_TRUE(passwordMatches(*h, "correct horse"));
  EXPECT_FALSE(passwordMatches(*h, "correct horsE"));
  auto again = hashPassword("correct horse");
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *h);  // salted
}

TEST(CloudTimes, ReadsRfc3339InUtcOnly) {
  const struct {
    const char* text;
    const char* read;  // formatUtc of what was read, or nullptr when refused
  } cases[] = {
      {"2026-03-01T09:05:07Z", "2026-03-01T09:05:07Z"},
      {"2026-03-01t09:05:07z", "2026-03-01T09:05:07Z"},
      {"2026-03-01T09:05:07.5Z", "2026-03-01T09:05:07.500000Z"},
      {"2026-03-01T09:05:07.123456789Z", "2026-03-01T09:05:07.123456Z"},
      {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999Z", "9999-12-31T23:59:59.999999Z"},
      {"2023-02-29T00:00:00Z", nullptr},
      {"2026-13-01T00:00:00Z", nullptr},
      {"2026-04-31T00:00:00Z", nullptr},
      {"2026-03-01T24:00:00Z", nullptr},
      {"2026-03-01T23:60:00Z", nullptr},
      {"2026-03-01T23:59:60Z", nullptr},
      {"0000-01-01T00:00:00Z", nullptr},
      {"2026-03-01T09:05:07+01:00", nullptr},
      {"2026-03-01T09:05:07+00:00", nullptr},
      {"2026-03-01T09:05:07", nullptr},
      {"2026-03-01 09:05:07Z", nullptr},
      {"2026-03-01T09:05:07.Z", nullptr},
      {"2026-03-01T09:05:07.1234567890Z", nullptr},
      {"2026-03-01T09:05:07Z ", nullptr},
      {" 2026-03-01T09:05:07Z", nullptr},
      {"2026-3-01T09:05:07Z", nullptr},
      {"+2026-03-01T09:05:07Z", nullptr},
      {"yesterday", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto t = parseUtc(c.text);
    if (c.read) {
      ASSERT_TRUE(t) << c.text;
      EXPECT_EQ(formatUtc(*t), c.read) << c.text;
    } else {
      EXPECT_FALSE(t) << c.text;
    }
  }
}

TEST(CloudTexts, Utf8AndControlCharacters) {
  EXPECT_TRUE(validUtf8("Atelier Bab El Oued"));
  EXPECT_TRUE(validUtf8("ورشة الإصلاح"));
  EXPECT_TRUE(validUtf8("\xF0\x9F\x93\xB1"));         // U+1F4F1
  EXPECT_FALSE(validUtf8("\xC0\xAF"));                // overlong "/"
  EXPECT_FALSE(validUtf8("\xED\xA0\x80"));            // a surrogate
  EXPECT_FALSE(validUtf8("\xF4\x90\x80\x80"));        // past U+10FFFF
  EXPECT_FALSE(validUtf8("caf\xC3"));                 // cut short
  EXPECT_FALSE(validUtf8("\xFF"));
  EXPECT_EQ(codePoints("ورشة"), 4u);
  EXPECT_TRUE(hasControl(std::string("a\0b", 3)));
  EXPECT_TRUE(hasControl("a\x7F"));
  EXPECT_FALSE(hasControl("é ü"));
  EXPECT_EQ(cutUtf8("ورشة", 5), "ور");  // never half a letter
  EXPECT_EQ(cutUtf8("abc", 5), "abc");
  EXPECT_EQ(trimmed("  a b \t\n"), "a b");
}

}  // namespace
}  // namespace norvane::cloud
