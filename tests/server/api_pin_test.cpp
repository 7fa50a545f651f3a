// The interface's PIN lock over HTTP: "pin/set" and "pin/verify". Each
// check of a set PIN runs the slow hash, so the cases stay few.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "server/live_server.h"

namespace norvane::apitest {
namespace {

// Compared with whole bodies, closing line break included. A wrong PIN is a normal answer with
// status 200 and ok false; only a PIN of unusable length is a 400.
const char kOk[] = "{\"ok\":true}\n";
const char kRefused[] = "{\"ok\":false}\n";
const char kBadFormat[] = "{\"message\":\"INVALID_PIN_FORMAT\",\"statusCode\":400}\n";

// dump() throws on text that is not valid UTF-8, so the PINs given here must be valid even where
// they are not ASCII.
std::string pinBody(const std::string& pin) { return nlohmann::json{{"pin", pin}}.dump(); }

// The stored form is 32 hex digits of salt, a colon and 64 of hash, in lower case. regex_match
// must cover the whole string, so extra characters fail.
bool isVerifier(const std::string& v) {
  return std::regex_match(v, std::regex("[0-9a-f]{32}:[0-9a-f]{64}"));
}

// Writes straight to the store, past the length check and the hashing of "pin/set", so a test can
// plant any text, even one the route would never write.
void storeVerifier(store::Store& store, const std::string& verifier) {
  store::Store::Held held = store.lock();
  ASSERT_TRUE(store.kvSet(held, "pin", verifier));
}

TEST(ApiPin, SetTakesFourToSixBytesAndRefusesOtherLengths) {
  LiveServer s;
  // A PIN is set first so that the stored value is not empty. Otherwise a refused request that
  // wrongly cleared the lock would look like no change.
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("0000")).body, kOk);
  struct Case {
    std::string pin;
    bool accepted;
  };
  const Case cases[] = {
      {"1", false},
      {"123", false},
      {"1234", true},
      {"12345", true},
      {"123456", true},
      {"1234567", false},
      {"12345678901234567890", false},
      {"abcdef", true},
      {"\xc3\xa9\xc3\xa9", true},              // two letters, four bytes
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},  // four letters, eight bytes
      {"\xd8\xa8\xd8\xa8\xd8\xa8", true},      // three Arabic letters, six bytes
      {"   ", false},
  };
  for (const Case& c : cases) {
    const std::string before = s.store().kvGetLocked("pin");
    const Reply r = s.call("POST", "/api/pin/set", pinBody(c.pin));
    const std::string after = s.store().kvGetLocked("pin");
    if (c.accepted) {
      EXPECT_EQ(r.status, 200) << "[" << c.pin << "]";
      EXPECT_EQ(r.body, kOk) << "[" << c.pin << "]";
      EXPECT_TRUE(isVerifier(after)) << "[" << c.pin << "] " << after;
      // Each accepted PIN differs from the one before it, so an unchanged verifier would mean that
      // nothing was stored.
      EXPECT_NE(after, before) << "[" << c.pin << "]";
    } else {
      EXPECT_EQ(r.status, 400) << "[" << c.pin << "]";
      EXPECT_EQ(r.body, kBadFormat) << "[" << c.pin << "]";
      EXPECT_EQ(after, before) << "[" << c.pin << "] changed the stored PIN";
    }
  }
  // The last accepted one is the PIN now.
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("\xd8\xa8\xd8\xa8\xd8\xa8")).body, kOk);
}

TEST(ApiPin, EmptyOrUndecodablePinClearsTheLock) {
  LiveServer s;
  // An empty PIN, no body, broken JSON, null, another key and an array all count as no PIN. That
  // clears the lock with a 200 and is not treated as a wrong length.
  const char* const bodies[] = {R"({"pin":""})", "", "not json", R"({"pin":)", R"({"pin":null})",
                                R"({"code":"1234"})", "[\"1234\"]"};
  for (const char* body : bodies) {
    // Stored directly: setting it over HTTP would cost a hash each round.
    storeVerifier(s.store(), "00112233445566778899aabbccddeeff:" + std::string(64, 'a'));
    // The fallback is the opposite of what is expected, here and in the check after clearing, so a
    // reply without "pinEnabled" fails both times.
    ASSERT_TRUE(s.anon("GET", "/api/status").json().value("pinEnabled", false));
    const Reply r = s.call("POST", "/api/pin/set", body);
    EXPECT_EQ(r.status, 200) << "[" << body << "] " << r;
    EXPECT_EQ(r.body, kOk) << "[" << body << "]";
    EXPECT_EQ(s.store().kvGetLocked("pin"), "") << "[" << body << "]";
    EXPECT_FALSE(s.anon("GET", "/api/status").json().value("pinEnabled", true)) << "[" << body << "]";
  }
}

TEST(ApiPin, WithoutPinEveryVerifySucceeds) {
  LiveServer s;
  const char* const bodies[] = {"", "{}", R"({"pin":""})", R"({"pin":"9999"})", "not json", R"({"pin":42})"};
  // Six methods times six bodies make 36 requests, affordable because no hash runs while no PIN is
  // set. They go out without a session, as verifying needs none.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    for (const char* body : bodies) {
      const Reply r = s.anon(method, "/api/pin/verify", body);
      EXPECT_EQ(r.status, 200) << method << " [" << body << "]";
      EXPECT_EQ(r.body, kOk) << method << " [" << body << "]";
    }
  }
}

TEST(ApiPin, VerifyMatchesOnlyTheExactPin) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  struct Case {
    const char* method;
    std::string body;
    bool ok;
  };
  // Blanks around the PIN are not trimmed, and the number 2468 is not taken for the text "2468".
  // Empty and missing PINs, which succeed when no lock is set, are refused here.
  const Case cases[] = {
      {"POST", pinBody("2468"), true},
      {"PUT", pinBody("2468"), true},
      {"POST", pinBody("2469"), false},
      {"POST", pinBody("2468 "), false},
      {"POST", pinBody(" 2468"), false},
      {"POST", pinBody(""), false},
      {"POST", "", false},
      {"POST", R"({"pin":2468})", false},
  };
  for (const Case& c : cases) {
    const Reply r = s.anon(c.method, "/api/pin/verify", c.body);
    EXPECT_EQ(r.status, 200) << c.method << " " << c.body;
    EXPECT_EQ(r.body, c.ok ? kOk : kRefused) << c.method << " " << c.body;
  }
}

// A fresh salt at every set: the same PIN never gives the same verifier,
// and any verifier written for it still opens.
TEST(ApiPin, SettingTheSamePinTwiceStoresTwoVerifiersThatBothMatch) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("1357")).body, kOk);
  const std::string first = s.store().kvGetLocked("pin");
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("1357")).body, kOk);
  const std::string second = s.store().kvGetLocked("pin");
  // 32 digits of salt, one colon and 64 digits of hash make 97.
  EXPECT_EQ(first.size(), 97u);
  EXPECT_EQ(second.size(), 97u);
  EXPECT_TRUE(isVerifier(first)) << first;
  EXPECT_TRUE(isVerifier(second)) << second;
  EXPECT_NE(first.substr(0, 32), second.substr(0, 32)) << "same salt twice";
  EXPECT_NE(first, second);

  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1357")).body, kOk);
  // The second verifier is the stored one until here. Putting the first back shows that a verifier
  // carries its own salt and depends on nothing else kept from the time it was set.
  storeVerifier(s.store(), first);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1357")).body, kOk);
}

TEST(ApiPin, UpperCaseVerifierStillMatches) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  std::string v = s.store().kvGetLocked("pin");
  ASSERT_TRUE(isVerifier(v)) << v;
  // Digits and the colon stay as they are; only the hex letters a to f change.
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(v, s.store().kvGetLocked("pin")) << "the verifier had no letter to raise";
  storeVerifier(s.store(), v);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  // A wrong PIN must still fail, or the match above could come from a check that accepts anything.
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2469")).body, kRefused);
}

// A damaged verifier locks rather than opens: not even the right PIN or an
// empty one gets through.
TEST(ApiPin, MalformedVerifierMatchesNothing) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  const std::string good = s.store().kvGetLocked("pin");
  ASSERT_TRUE(isVerifier(good)) << good;
  // Characters 0 to 31 are the salt, 32 is the colon, and the hash starts at 33.
  const std::string salt = good.substr(0, 32), hash = good.substr(33);
  struct Case {
    const char* name;
    std::string verifier;
  };
  // Built from the real salt and hash, so that a lenient reader could still find a match for 2468.
  // The "::" case has an empty part in the middle, and "not hex" swaps the last digit for a g to
  // keep the length at 64.
  const Case cases[] = {
      {"no colon", salt + hash},
      {"two colons", salt + ":" + hash + ":" + hash},
      {"two colons, hash first", salt + "::" + hash},
      {"not hex", salt + ":" + hash.substr(0, 63) + "g"},
      {"odd length hash", salt + ":" + hash.substr(0, 63)},
  };
  for (const Case& c : cases) {
    storeVerifier(s.store(), c.verifier);
    // The empty PIN is tried too, because a damaged verifier must not be taken for the empty one
    // that means no lock.
    for (const char* pin : {"2468", ""}) {
      const Reply r = s.anon("POST", "/api/pin/verify", pinBody(pin));
      EXPECT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(r.body, kRefused) << c.name << " let [" << pin << "] through";
    }
  }
  // With the intact verifier back the PIN works again, so the ten refusals came from the damage
  // and left no block behind.
  storeVerifier(s.store(), good);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
}

}  // namespace
}  // namespace norvane::apitest
