// The PIN lock over HTTP: "pin/set", "pin/verify", "session/lock" and the
// gate in front of every other route. Each check of a set PIN runs the slow
// hash, so the cases stay few; verifiers are stored directly where the test
// is not about setting one.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string_view>
#include <vector>

#include "server/pin_lock.h"
#include "server/routes.h"
#include "support/env_override.h"
#include "support/live_server.h"

namespace norvane::apitest {
namespace {

const char kOk[] = "{\"ok\":true}\n";
const char kRefused[] = "{\"ok\":false}\n";
const char kBadFormat[] = "{\"message\":\"INVALID_PIN_FORMAT\",\"statusCode\":400}\n";
const char kPinRequired[] = "{\"message\":\"PIN_REQUIRED\",\"statusCode\":423}\n";
const char kPinWrong[] = "{\"message\":\"PIN_WRONG\",\"statusCode\":403}\n";
const char kNoSession[] = "{\"message\":\"NO_SESSION\",\"statusCode\":401}\n";

std::string pinBody(const std::string& pin) { return nlohmann::json{{"pin", pin}}.dump(); }
std::string setBody(const std::string& pin, const std::string& current) {
  return nlohmann::json{{"pin", pin}, {"current", current}}.dump();
}

// The stored form is 32 hex digits of salt, a colon and 64 of hash, in lower case. regex_match
// must cover the whole string, so extra characters fail.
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
// row; each case starts with none counted, in either bucket.
void forgetFailures(store::Store& store) {
  storeKv(store, "pinFailures", "0");
  storeKv(store, "sessionPinFailures", "0");
}

// Whether the session gets past the gate: 423 from a gated route, or not.
bool sessionLocked(const LiveServer& s) {
  const Reply r = s.call("GET", "/api/notifications");
  EXPECT_TRUE(r.status == 200 || r.status == 423) << r;
  return r.status == 423;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(ApiPin, SetTakesFourToSixBytesAndRefusesOtherLengths) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("0000")).body, kOk);
  std::string current = "0000";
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
    const Reply r = s.call("POST", "/api/pin/set", setBody(c.pin, current));
    const std::string after = s.store().KvGet("pin");
    if (c.accepted) {
      EXPECT_EQ(r.status, 200) << "[" << c.pin << "]";
      EXPECT_EQ(r.body, kOk) << "[" << c.pin << "]";
      EXPECT_TRUE(isVerifier(after)) << "[" << c.pin << "] " << after;
      EXPECT_NE(after, before) << "[" << c.pin << "]";
      current = c.pin;
    } else {
      EXPECT_EQ(r.status, 400) << "[" << c.pin << "]";
      EXPECT_EQ(r.body, kBadFormat) << "[" << c.pin << "]";
      EXPECT_EQ(after, before) << "[" << c.pin << "] changed the stored PIN";
    }
  }
  // The last accepted one is the PIN now.
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("\xd8\xa8\xd8\xa8\xd8\xa8")).body, kOk);
}

TEST(ApiPin, OnlyAnEmptyPinTextWithTheCurrentPinClearsTheLock) {
  LiveServer s;
  // One verifier for every round: the session opened for it stays open
  // each time it is stored again.
  const std::string verifier = server::pinVerifier("1234");
  storeVerifier(s.store(), verifier);
  ASSERT_EQ(s.call("POST", "/api/pin/verify", pinBody("1234")).body, kOk);
  const char* const bodies[] = {R"({"pin":"","current":"1234"})", R"({"PIN":"","Current":"1234"})",
                                R"({"pin":"","current":"1234","code":"9999"})",
                                R"({"pin":"","current":"1234"} and then some)"};
  for (const char* body : bodies) {
    storeVerifier(s.store(), verifier);
    ASSERT_TRUE(s.anon("GET", "/api/status").json().value("pinEnabled", false));
    const Reply r = s.call("POST", "/api/pin/set", body);
    EXPECT_EQ(r.status, 200) << "[" << body << "] " << r;
    EXPECT_EQ(r.body, kOk) << "[" << body << "]";
    EXPECT_EQ(s.store().KvGet("pin"), "") << "[" << body << "]";
    EXPECT_FALSE(s.anon("GET", "/api/status").json().value("pinEnabled", true)) << "[" << body << "]";
    EXPECT_FALSE(sessionLocked(s)) << "[" << body << "] clearing the PIN left the session locked";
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
      R"({"current":"8642"})",   // the current PIN alone
  };
  for (const char* body : bodies) {
    const Reply r = s.call("POST", "/api/pin/set", body);
    EXPECT_EQ(r.status, 400) << "[" << body << "] " << r;
    EXPECT_EQ(r.body, kBadRequest) << "[" << body << "]";
    EXPECT_EQ(s.store().KvGet("pin"), verifier) << "[" << body << "] changed the stored PIN";
  }
  EXPECT_TRUE(s.anon("GET", "/api/status").json().value("pinEnabled", false));
  EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "") << "a refused body counted as a guess";
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("8642")).body, kOk);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("8643")).body, kRefused);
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
  ASSERT_EQ(s.call("POST", "/api/pin/set", setBody("1357", "1357")).body, kOk);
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

// The right current PIN is a right guess in the session's bucket and ends
// its run of failures; the anonymous bucket keeps its count, since changing
// the PIN must not give a guesser fresh tries.
TEST(ApiPin, ARightCurrentPinForgetsOnlyTheSessionsFailures) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("97531")).body, kOk);
  std::string current = "97531";
  for (const char* next : {"2468", ""}) {
    storeKv(s.store(), "sessionPinFailures", "3");
    storeKv(s.store(), "pinFailures", "9");
    storeKv(s.store(), "pinLockedUntil", std::to_string(nowMs() + 16000));
    ASSERT_EQ(s.call("POST", "/api/pin/set", setBody(next, current)).body, kOk) << next;
    EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "0") << next;
    EXPECT_EQ(s.store().KvGet("pinFailures"), "9") << next;
    current = next;
  }
  // Without a PIN there is no current one to prove, and nothing is counted.
  storeKv(s.store(), "sessionPinFailures", "3");
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("1111")).body, kOk);
  EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "3");
}

// With a PIN set the session alone can neither change nor clear it: every
// request without the right current PIN is refused, counted, and changes
// nothing; a PIN of the wrong length is refused before any guess.
TEST(ApiPin, SetNeedsTheCurrentPin) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  const std::string verifier = s.store().KvGet("pin");
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* reply;
    const char* counted;  // sessionPinFailures afterwards
  };
  const Case cases[] = {
      {"new PIN, no current", pinBody("1357"), 403, kPinWrong, "1"},
      {"new PIN, empty current", setBody("1357", ""), 403, kPinWrong, "1"},
      {"new PIN, wrong current", setBody("1357", "2469"), 403, kPinWrong, "1"},
      {"new PIN, current with a space", setBody("1357", "2468 "), 403, kPinWrong, "1"},
      {"new PIN, current as a number", R"({"pin":"1357","current":2468})", 403, kPinWrong, "1"},
      {"clear, no current", pinBody(""), 403, kPinWrong, "1"},
      {"clear, wrong current", setBody("", "0000"), 403, kPinWrong, "1"},
      {"bad length, right current", setBody("12", "2468"), 400, kBadFormat, "0"},
      {"bad length, wrong current", setBody("1234567", "0000"), 400, kBadFormat, "0"},
  };
  for (const Case& c : cases) {
    forgetFailures(s.store());
    const Reply r = s.call("POST", "/api/pin/set", c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r;
    EXPECT_EQ(r.body, c.reply) << c.name;
    EXPECT_EQ(s.store().KvGet("pin"), verifier) << c.name << " changed the PIN";
    EXPECT_EQ(s.store().KvGet("sessionPinFailures"), c.counted) << c.name;
    EXPECT_EQ(s.store().KvGet("pinFailures"), "0") << c.name << " counted in the anonymous bucket";
    EXPECT_FALSE(sessionLocked(s)) << c.name << " locked the session";
  }

  // Five wrong ones in a row: the next request waits, even with the right PIN.
  forgetFailures(s.store());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.call("POST", "/api/pin/set", setBody("1357", "1111")).status, 403);
  EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "5");
  // Far ahead, so that nothing depends on how fast the next request comes.
  storeKv(s.store(), "sessionPinLockedUntil", std::to_string(nowMs() + 60000));
  const Reply waiting = s.call("POST", "/api/pin/set", setBody("1357", "2468"));
  EXPECT_EQ(waiting.status, 429) << waiting;
  EXPECT_EQ(waiting.json().value("message", ""), "PIN_LOCKED");
  EXPECT_EQ(s.store().KvGet("pin"), verifier);

  // The right one, once the wait is over, changes it and keeps the session open.
  storeKv(s.store(), "sessionPinLockedUntil", std::to_string(nowMs() - 1));
  ASSERT_EQ(s.call("POST", "/api/pin/set", setBody("1357", "2468")).body, kOk);
  EXPECT_NE(s.store().KvGet("pin"), verifier);
  EXPECT_FALSE(sessionLocked(s));
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1357")).body, kOk);
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kRefused);
  ASSERT_EQ(s.call("POST", "/api/pin/set", setBody("", "1357")).body, kOk);
  EXPECT_EQ(s.store().KvGet("pin"), "");
}

// Every route behind the gate, from the route table itself: 423 while the
// session has not proved the PIN (changing nothing), and after
// "pin/verify" with the session what it answers with no PIN at all.
TEST(ApiPinGate, EveryGatedRouteWaitsForThePin) {
  norvane::testing::TempDir home;
  norvane::testing::EnvOverride env({{"HOME", home.path().string()}, {"USERPROFILE", home.path().string()}});
  LiveServer s;
  struct Call {
    std::string method, path;
  };
  std::vector<Call> calls;
  for (const server::RouteName& r : server::gatedRoutes())
    calls.push_back({r.method.empty() ? "GET" : std::string(r.method), "/api/" + std::string(r.path)});
  const std::vector<std::string_view> prefixes = server::gatedPrefixes();
  ASSERT_EQ(prefixes.size(), 3u) << "a new prefix needs a call here";
  for (const std::string_view prefix : prefixes) {
    const std::string rest = prefix == "repairs/"    ? "NOPE"
                             : prefix == "tracking/" ? "23456789ABCDEFGHJKMNP"
                                                     : "0555123456/repairs";
    calls.push_back({"GET", "/api/" + std::string(prefix) + rest});
  }
  calls.push_back({"GET", "/api/nowhere"});
  calls.push_back({"DELETE", "/api/status/extra"});
  ASSERT_GT(calls.size(), 15u);

  auto sweep = [&](const char* when) {
    std::vector<int> statuses;
    for (const Call& c : calls) {
      const Reply r = s.call(c.method, c.path);
      EXPECT_NE(r.status, 401) << when << ": " << c.method << " " << c.path;
      statuses.push_back(r.status);
    }
    return statuses;
  };

  storeVerifier(s.store(), server::pinVerifier("2468"));
  for (const Call& c : calls) {
    const Reply r = s.call(c.method, c.path);
    EXPECT_EQ(r.status, 423) << c.method << " " << c.path << ": " << r;
    EXPECT_EQ(r.body, kPinRequired) << c.method << " " << c.path;
    EXPECT_EQ(s.anon(c.method, c.path).body, kNoSession) << c.method << " " << c.path;
  }
  // Nothing the refused requests asked for happened.
  EXPECT_EQ(s.store().KvGet("guideSeen"), "");
  EXPECT_TRUE(isVerifier(s.store().KvGet("pin")));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents")) << "a locked backup/now wrote";
  // The public routes still answer.
  EXPECT_EQ(s.call("GET", "/api/status").status, 200);
  EXPECT_EQ(s.call("GET", "/api/sync/state").status, 200);

  ASSERT_EQ(s.call("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  const std::vector<int> opened = sweep("after verify");
  storeVerifier(s.store(), "");
  const std::vector<int> withoutPin = sweep("without a PIN");
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_NE(opened[i], 423) << calls[i].method << " " << calls[i].path;
    EXPECT_EQ(opened[i], withoutPin[i]) << calls[i].method << " " << calls[i].path;
  }
}

// Only a right PIN sent with the session opens the session: the same PIN
// from a program without the token, or with a wrong one, is a right answer
// to that program and opens nothing.
TEST(ApiPinGate, OnlyAGuessWithTheSessionOpensIt) {
  LiveServer s;
  storeVerifier(s.store(), server::pinVerifier("2468"));
  EXPECT_TRUE(sessionLocked(s)) << "a session must start locked while a PIN is set";
  const std::string wrongToken(s.token().size(), s.token()[0] == 'a' ? 'b' : 'a');
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  EXPECT_EQ(s.send("POST", "/api/pin/verify", pinBody("2468"), wrongToken).body, kOk);
  EXPECT_TRUE(sessionLocked(s));
  EXPECT_EQ(s.call("POST", "/api/pin/verify", pinBody("2469")).body, kRefused);
  EXPECT_TRUE(sessionLocked(s));
  // Wrong guesses with a wrong token count as anonymous ones.
  EXPECT_EQ(s.send("POST", "/api/pin/verify", pinBody("1111"), wrongToken).body, kRefused);
  EXPECT_EQ(s.store().KvGet("pinFailures"), "1");
  EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "1");
  // A locked session cannot set the PIN either, even with the right one.
  const std::string verifier = s.store().KvGet("pin");
  EXPECT_EQ(s.call("POST", "/api/pin/set", setBody("1357", "2468")).body, kPinRequired);
  EXPECT_EQ(s.store().KvGet("pin"), verifier);

  EXPECT_EQ(s.call("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  EXPECT_FALSE(sessionLocked(s));
  EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "0");
}

// "session/lock" shuts the session again until the next proof (the lock
// screen's "lock now", and each load of the page with a PIN set); it needs
// the session, and with no PIN it shuts nothing.
TEST(ApiPinGate, SessionLockShutsUntilTheNextVerify) {
  LiveServer s;
  const char* const methods[] = {"GET", "PUT", "DELETE"};
  for (const char* method : methods) EXPECT_EQ(s.call(method, "/api/session/lock").status, 404) << method;
  EXPECT_EQ(s.anon("POST", "/api/session/lock").body, kNoSession);
  EXPECT_EQ(s.call("POST", "/api/session/lock").body, kOk);
  EXPECT_FALSE(sessionLocked(s)) << "no PIN, nothing to lock";

  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  EXPECT_FALSE(sessionLocked(s)) << "the session that set the PIN stays open";
  EXPECT_EQ(s.anon("POST", "/api/session/lock").body, kNoSession);
  EXPECT_FALSE(sessionLocked(s));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(s.call("POST", "/api/session/lock").body, kOk);
    EXPECT_TRUE(sessionLocked(s)) << round;
    EXPECT_EQ(s.call("POST", "/api/session/lock").body, kOk) << "locking a locked session";
    EXPECT_EQ(s.call("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
    EXPECT_FALSE(sessionLocked(s)) << round;
  }
}

// The session is open for the PIN it proved: a PIN that anyone else stores
// (another copy of the program on the same database) locks it, and one
// cleared there opens it.
TEST(ApiPinGate, APinStoredElsewhereLocksTheSession) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  ASSERT_FALSE(sessionLocked(s));
  storeVerifier(s.store(), server::pinVerifier("2468"));  // same PIN, new salt
  EXPECT_TRUE(sessionLocked(s));
  EXPECT_EQ(s.call("POST", "/api/pin/verify", pinBody("2468")).body, kOk);
  EXPECT_FALSE(sessionLocked(s));
  storeVerifier(s.store(), "");
  EXPECT_FALSE(sessionLocked(s));
  storeVerifier(s.store(), server::pinVerifier("1357"));
  EXPECT_TRUE(sessionLocked(s));
}

// What a program without the token can do to the window: fifty wrong
// guesses lock its own bucket (429 for it, the right PIN included), and the
// right PIN sent with the session is still checked and opens the session.
TEST(ApiPinGate, AFloodWithoutTheTokenNeverLocksTheWindowOut) {
  LiveServer s;
  ASSERT_EQ(s.call("POST", "/api/pin/set", pinBody("2468")).body, kOk);
  ASSERT_EQ(s.call("POST", "/api/session/lock").body, kOk);
  int refused = 0, checked = 0;
  for (int i = 0; i < 50; ++i) {
    const Reply r = s.anon("POST", "/api/pin/verify", pinBody(std::to_string(1000 + i)));
    if (r.status == 429) ++refused;
    else if (r.body == kRefused) ++checked;
    else ADD_FAILURE() << "guess " << i << ": " << r;
  }
  EXPECT_GE(checked, 5);
  EXPECT_GT(refused, 0) << "the flood was never throttled";
  // Far ahead, so that the check below cannot outlast it.
  storeKv(s.store(), "pinLockedUntil", std::to_string(nowMs() + 60000));
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("2468")).status, 429);

  const Reply r = s.call("POST", "/api/pin/verify", pinBody("2468"));
  EXPECT_EQ(r.status, 200) << r;
  EXPECT_EQ(r.body, kOk);
  EXPECT_FALSE(sessionLocked(s));
  EXPECT_EQ(s.call("GET", "/api/store/profile").status, 200);
  EXPECT_EQ(s.store().KvGet("sessionPinFailures"), "0");
  EXPECT_NE(s.store().KvGet("pinFailures"), "0");
}

// And the other way round: the window's own wrong guesses wait in their
// bucket, while another program's are still checked.
TEST(ApiPinGate, TheSessionsWrongGuessesWaitInTheirOwnBucket) {
  LiveServer s;
  storeVerifier(s.store(), server::pinVerifier("2468"));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(s.call("POST", "/api/pin/verify", pinBody("1111")).body, kRefused) << i;
    EXPECT_EQ(s.store().KvGet("sessionPinFailures"), std::to_string(i));
  }
  storeKv(s.store(), "sessionPinLockedUntil", std::to_string(nowMs() + 60000));
  EXPECT_EQ(s.call("POST", "/api/pin/verify", pinBody("2468")).status, 429);
  EXPECT_TRUE(sessionLocked(s));
  EXPECT_EQ(s.anon("POST", "/api/pin/verify", pinBody("1111")).body, kRefused);
  EXPECT_EQ(s.store().KvGet("pinFailures"), "1");
}

}  // namespace
}  // namespace norvane::apitest
