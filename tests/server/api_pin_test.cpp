// The interface's PIN lock over HTTP: "pin/set" and "pin/verify". Each
// check of a set PIN runs the slow hash, so the cases stay few.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <regex>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

const char kOk[] = "{\"ok\":true}\n";
const char kRefused[] = "{\"ok\":false}\n";
const char kBadFormat[] = "{\"message\":\"INVALID_PIN_FORMAT\",\"statusCode\":400}\n";

std::string pinBody(const std::string& pin) { return nlohmann::json{{"pin", pin}}.dump(); }

bool isVerifier(const std::string& v) {
  return std::regex_match(v, std::regex("[0-9a-f]{32}:[0-9a-f]{64}"));
}

const char kBadRequest[] = "{\"message\":\"BAD_REQUEST\",\"statusCode\":400}\n";

void storeKv(store::Store& store, const char* key, const std::string& value) {
  store::Store::Held held = store.lock();
  ASSERT_TRUE(store.kvSet(held, key, value));
}

void storeVerifier(store::Store& store, const std::string& verifier) { storeKv(store, "pin", verifier); }

// The tables below try more wrong PINs than the throttle lets through in a
// row; each case starts with none counted.
void forgetFailures(store::Store& store) { storeKv(store, "pinFailures", "0"); }

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(ApiPin, SetTakesFourToSixBytesAndRefusesOtherLengths) {
  LiveServer s;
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
    const std::string before = s.store().KvGet("pin");
    const Reply r = s.call("POST", "/api/pin/set", pinBody(c.pin));
    const std::string after = s.store().KvGet("pin");
    if (c.accepted) {
      EXPECT_EQ(r.status, 200) << "[" << c.pin << "]";
      EXPECT_EQ(r.body, kOk) << "[" << c.pin << "]";
      EXPECT_TRUE(isVerifier(after)) << "[" << c.pin << "] " << after;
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

TEST(ApiPin, OnlyAnEmptyPinTextClearsTheLock) {
  LiveServer s;
  const char* const bodies[] = {R"({"pin":""})", R"({"PIN":""})", R"({"pin":"","code":"1234"})",
                                R"({"pin":""} and then some)"};
  for (const char* body : bodies) {
    // Stored directly: setting it over HTTP would cost a hash each round.
    storeVerifier(s.store(), "00112233445566778899aabbccddeeff:" + std::string(64, 'a'));
    ASSERT_TRUE(s.anon("GET", "/api/status").json().value("pinEnabled", false));
    const Reply r = s.call("POST", "/api/pin/set", body);
    EXPECT_EQ(r.status, 200) << "[" << body << "] " << r;
    EXPECT_EQ(r.body, kOk) << "[" << body << "]";
    EXPECT_EQ(s.store().KvGet("pin"), "") << "[" << body << "]";
    EXPECT_FALSE(s.anon("GET", "/api/status").json().value("pinEnabled", true)) << "[" << body << "]";
  }
}

// A body that says nothing readable about the PIN must not switch the lock
// off, as it once did by reading as an empty PIN.
TEST(ApiPin, UnreadableSetBodiesAreRefusedAndKeepThePin) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("8642")).body, kOk);
  const std::string verifier = s.store().KvGet("pin");
  ASSERT_TRUE(isVerifier(verifier)) << verifier;
  const char* const bodies[] = {
      "",                        // nothing
      "not json",                // not JSON
      R"({"pin":)",              // cut short
      R"(["1234"])",             // an array
      R"("1234")",               // a bare text
      "1234",                    // a bare number
      R"({"pin":1234})",         // a number PIN
      R"({"pin":null})",         // null
      R"({"pin":["1234"]})",     // a list
      R"({"pin":{"pin":""}})",   // an object
      R"({"pin":false})",        // a boolean
      "{}",                      // no member
      R"({"code":"1234"})",      // another member
  };
  for (const char* body : bodies) {
    const Reply r = s.call("POST", "/api/pin/set", body);
    EXPECT_EQ(r.status, 400) << "[" << body << "] " << r;
    EXPECT_EQ(r.body, kBadRequest) << "[" << body << "]";
    EXPECT_EQ(s.store().KvGet("pin"), verifier) << "[" << body << "] changed the stored PIN";
  }
  EXPECT_TRUE(s.anon("GET", "/api/status").json().value("pinEnabled", false));
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("8642")).body, kOk);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("8643")).body, kRefused);
}

TEST(ApiPin, WithoutPinEveryVerifySucceeds) {
  LiveServer s;
  const char* const bodies[] = {"", "{}", R"({"pin":""})", R"({"pin":"9999"})", "not json", R"({"pin":42})"};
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
    forgetFailures(s.store());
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
  const std::string first = s.store().KvGet("pin");
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("1357")).body, kOk);
  const std::string second = s.store().KvGet("pin");
  EXPECT_EQ(first.size(), 97u);
  EXPECT_EQ(second.size(), 97u);
  EXPECT_TRUE(isVerifier(first)) << first;
  EXPECT_TRUE(isVerifier(second)) << second;
  EXPECT_NE(first.substr(0, 32), second.substr(0, 32)) << "same salt twice";
  EXPECT_NE(first, second);

  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1357")).body, kOk);
  storeVerifier(s.store(), first);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1357")).body, kOk);
}

TEST(ApiPin, UpperCaseVerifierStillMatches) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  std::string v = s.store().KvGet("pin");
  ASSERT_TRUE(isVerifier(v)) << v;
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(v, s.store().KvGet("pin")) << "the verifier had no letter to raise";
  storeVerifier(s.store(), v);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2469")).body, kRefused);
}

// A damaged verifier locks rather than opens: not even the right PIN or an
// empty one gets through.
TEST(ApiPin, MalformedVerifierMatchesNothing) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  const std::string good = s.store().KvGet("pin");
  ASSERT_TRUE(isVerifier(good)) << good;
  const std::string salt = good.substr(0, 32), hash = good.substr(33);
  struct Case {
    const char* name;
    std::string verifier;
  };
  const Case cases[] = {
      {"no colon", salt + hash},
      {"two colons", salt + ":" + hash + ":" + hash},
      {"two colons, hash first", salt + "::" + hash},
      {"not hex", salt + ":" + hash.substr(0, 63) + "g"},
      {"odd length hash", salt + ":" + hash.substr(0, 63)},
  };
  for (const Case& c : cases) {
    storeVerifier(s.store(), c.verifier);
    forgetFailures(s.store());
    for (const char* pin : {"2468", ""}) {
      const Reply r = s.anon("POST", "/api/pin/verify", pinBody(pin));
      EXPECT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(r.body, kRefused) << c.name << " let [" << pin << "] through";
    }
  }
  storeVerifier(s.store(), good);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
}

// What a guesser sees: five wrong PINs answer as always, then the next
// attempt, right or wrong, is refused with the wait and nothing stored
// changes but the count. The 1 s lock starts when the fifth answer is
// given, and the next two requests follow it at once on loopback.
TEST(ApiPin, FiveWrongPinsLockTheNextAttempts) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  ASSERT_EQ(s.call("PATCH", "/api/store/profile", R"({"storeName":"Atelier Oran"})").status, 200);
  const std::string verifier = s.store().KvGet("pin");
  const std::string profile = s.call("GET", "/api/store/profile").body;
  const std::string status = s.anon("GET", "/api/status").body;
  std::int64_t before = 0, after = 0;
  for (int i = 1; i <= 5; ++i) {
    before = nowMs();
    const Reply r = s.anon("POST", "/api/pin/verify", pinBody("1357"));
    after = nowMs();
    EXPECT_EQ(r.status, 200) << i << ": " << r;
    EXPECT_EQ(r.body, kRefused) << i;
    EXPECT_EQ(r.headerCount("Retry-After"), 0u) << i;
    EXPECT_EQ(s.store().KvGet("pinFailures"), std::to_string(i));
  }
  const std::int64_t until = std::stoll(s.store().KvGet("pinLockedUntil"));
  EXPECT_GE(until, before + 1000);
  EXPECT_LE(until, after + 1000);

  // What the next attempts meet is that stored lock (its refusals are
  // below, from a lock long enough not to depend on how fast a request
  // follows another).
  EXPECT_EQ(s.store().KvGet("pinFailures"), "5");
  EXPECT_EQ(s.store().KvGet("pin"), verifier);
  EXPECT_EQ(s.call("GET", "/api/store/profile").body, profile);
  EXPECT_EQ(s.anon("GET", "/api/status").body, status);
}

// A long lock from the stored state (as a restart finds it), so nothing here
// depends on how fast the requests follow each other.
TEST(ApiPin, ALockRefusesEveryMethodAndBodyUntilItEnds) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  storeKv(s.store(), "pinFailures", "20");
  const char kLocked[] = "{\"message\":\"PIN_LOCKED\",\"retryAfter\":300,\"statusCode\":429}\n";
  struct Case {
    const char* method;
    std::string body;
  };
  const Case cases[] = {
      {"POST", pinBody("2468")}, {"POST", pinBody("0000")}, {"GET", ""}, {"PUT", pinBody("2468")},
      {"POST", "not json"},      {"DELETE", "{}"},
  };
  for (const Case& c : cases) {
    // Further ahead than any delay: read as five minutes from the request.
    storeKv(s.store(), "pinLockedUntil", std::to_string(nowMs() + 24 * 3600 * 1000));
    const Reply r = s.anon(c.method, "/api/pin/verify", c.body);
    EXPECT_EQ(r.status, 429) << c.method << " " << c.body << ": " << r;
    EXPECT_EQ(r.header("Retry-After"), "300") << c.method << " " << c.body;
    EXPECT_EQ(r.body, kLocked) << c.method << " " << c.body;
  }
  EXPECT_EQ(s.store().KvGet("pinFailures"), "20");

  // The lock is over: a right PIN opens and starts the count again.
  storeKv(s.store(), "pinLockedUntil", std::to_string(nowMs() - 1));
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  EXPECT_EQ(s.store().KvGet("pinFailures"), "0");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1111")).body, kRefused);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  EXPECT_EQ(s.store().KvGet("pinFailures"), "0");
}

// Guesses at the old PIN say nothing about a new one: setting or clearing
// the PIN over the session ends a lock.
TEST(ApiPin, SettingOrClearingThePinForgetsTheFailures) {
  LiveServer s;
  for (const char* body : {R"({"pin":"97531"})", R"({"pin":""})"}) {
    storeKv(s.store(), "pinFailures", "9");
    storeKv(s.store(), "pinLockedUntil", std::to_string(nowMs() + 16000));
    ASSERT_EQ(s.call("POST", "/api/pin/set", body).body, kOk) << body;
    EXPECT_EQ(s.store().KvGet("pinFailures"), "0") << body;
    EXPECT_EQ(s.store().KvGet("pinLockedUntil"), "0") << body;
  }
  // A refused set leaves the lock as it is.
  storeKv(s.store(), "pinFailures", "9");
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("12")).status, 400);
  ASSERT_EQ(s.call("POST", "/api/pin/set", "nope").status, 400);
  EXPECT_EQ(s.store().KvGet("pinFailures"), "9");
}

}  // namespace
}  // namespace norvane::apitest
