// Bad input of every kind against the live server: whatever arrives, the
// reply is well-formed JSON with one of the statuses the API uses, an
// error's statusCode matches its status line, and the server keeps
// answering. The seed is fixed so a failure replays.
#include <gtest/gtest.h>

#include <random>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

using nlohmann::json;

const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
// The tests put "/api/" in front. In the last key %3A is ":" and %2F is "/", so it stands for the
// customer key "name:a/b", whose slash must not split the path.
const char* const kRoutes[] = {"status",        "pin/verify",   "store/profile", "notifications",
                               "public/settings", "pin/set",    "guide/seen",
                               "customers/0551234567/repairs", "customers/name%3Aa%2Fb/repairs"};

// Bodies the interface really sends; cut and mangled below.
const char* const kValidBodies[] = {
    R"({"storeName":"Atelier Oran","city":"Oran","address":"12 rue","phone":"0555","email":"a@b.dz",)"
    R"("openingHours":"9h-19h","showQuoteToCustomer":true,"technicians":["Karim","Yacine"],)"
    R"("deviceModels":["Galaxy S21"],"issuePresets":["Flash","FRP"]})",
    R"({"pin":"1234"})",
    R"({"pin":""})",
    R"({"lang":"ar"})",
    R"({"technicians":["\u0643\u0631\u064a\u0645","Ali"],"storeName":"\u00c9cran & co"})",
    R"({"messageTemplates":{"COMPLETED":{"fr":"Bonjour {client}, {reste}","ar":"\u062c\u0627\u0647\u0632 {client"}}})",
};

// Bodies of the wrong shape that still parse, and values at the edges of
// what the parser takes.
std::vector<std::string> oddBodies() {
  return {
      R"({"pin":123})",
      R"({"pin":["1234"]})",
      R"({"pin":{"pin":"1234"}})",
      R"({"pin":true})",
      R"({"technicians":"x"})",
      R"({"technicians":[1,2,{"a":null},[]]})",
      R"({"deviceModels":{"a":"b"}})",
      R"({"issuePresets":[null]})",
      R"({"storeName":null})",
      R"({"storeName":42,"city":[],"email":{}})",
      R"({"showQuoteToCustomer":"yes"})",
      R"({"messageTemplates":"x"})",
      R"({"messageTemplates":{"COMPLETED":"x","NOT_REPAIRED":[1]}})",
      R"({"messageTemplates":{"COMPLETED":{"fr":null,"ar":7},"completed":{"FR":"{"}}})",
      R"({"showQuoteToCustomer":1e999})",
      R"({"pin":1e999})",
      R"({"pin":-1e400})",
      R"({"storeName":123456789012345678901234567890123456789012345678901234567890})",
      R"({"storeName":"\ud800"})",
      R"({"storeName":"\udc00\ud800"})",
      R"({"storeName":"\u0000"})",
      R"({"storeName":"a","storeName":"b"})",
      R"({"STORENAME":"a","storename":"b"})",
      "{\"storeName\":\"\xff\xfe\"}",
      "{\"storeName\":\"\xc0\xaf\"}",
      "{\"storeName\":\"\xed\xa0\x80\"}",
      "{\"city\":\"\xe2\x82\"}",
      std::string("{\"pin\":\"12") + '\0' + "34\"}",
      std::string("\0\0\0\0", 4),
      "\xef\xbb\xbf{\"pin\":\"\"}",
      std::string(10000, '['),
      std::string(10000, '[') + std::string(10000, ']'),
      [] {
        // Opens 5000 objects and closes none, so the text ends while the parser is at its deepest.
        std::string s;
        for (int i = 0; i < 5000; ++i) s += "{\"a\":";
        return s;
      }(),
      [] {
        std::string s;
        // The same kind of nesting 3000 deep, but with each brace closed again, so it is
        // well-formed and depth is the one unusual thing about it.
        for (int i = 0; i < 3000; ++i) s += "{\"technicians\":";
        s += "[]";
        for (int i = 0; i < 3000; ++i) s += "}";
        return s;
      }(),
      std::string(100000, '9'),
      "-" + std::string(5000, '1') + "e-99999",
      "{\"deviceModels\":[" + [] {
        std::string s;
        // Builds "m0","m1" and so on up to "m4999". The comma goes before each item but the first,
        // which leaves the list valid JSON.
        for (int i = 0; i < 5000; ++i) s += (i ? ",\"m" : "\"m") + std::to_string(i) + "\"";
        return s;
      }() + "]}",
      "{\"storeName\":\"" + std::string(200000, 'x') + "\"}",
      "[]",
      "{}",
      "null",
      "true",
      "\"text\"",
      "{} trailing",
      "{\"pin\":\"\"}{\"pin\":\"1234\"}",
  };
}

// The distribution works on int because the standard does not allow it for character types. The
// generator comes in by reference; a copy would hand out the same bytes on the next call.
std::string randomBytes(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// Random text from JSON's own characters, so the parser gets deep into it
// before failing.
std::string randomJsonish(std::mt19937& rng, std::size_t n) {
  // A character that stands here more than once, such as the quote or "e", is drawn more often.
  // Adding or removing one changes each random body after it.
  static const std::string alphabet = "{}[]\",:0123456789.eE+-truefalsnl \\u\"pinstoreNamecity";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += alphabet[pick(rng)];
  return s;
}

std::string randomApiPath(std::mt19937& rng) {
  static const char* const pieces[] = {
      "status", "pin", "verify", "set", "store", "profile", "guide", "seen", "notifications",
      "public", "settings", "..", ".", "", "%2e%2e", "%2F", "%00", "%ff", "%", "%zz", "%2",
      "%73tatus", "St%41tus", "%0A", "%0d", "%09", "repairs", "x;y", "a=b", "~", "\xc3\xa9", "%C3%A9", "*", "!$'()",
  };
  // Both bounds are included in the draw, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 5);
  std::string path = "/api/";
  const int n = count(rng);
  // The slash goes only between pieces, so no pieces at all gives "/api/", and an empty piece in
  // the middle gives a double slash. Some pieces decode to ordinary names, as "%73tatus" does to
  // "status", while "%zz" and "%2" are broken escapes.
  for (int i = 0; i < n; ++i) path += std::string(i ? "/" : "") + pieces[pick(rng)];
  // About one path in twenty gets a final segment of 500 to 6000 letters, and one in ten a query
  // with a broken escape.
  if (std::bernoulli_distribution(0.05)(rng)) path += "/" + std::string(std::uniform_int_distribution<int>(500, 6000)(rng), 'a');
  if (std::bernoulli_distribution(0.1)(rng)) path += "?t=1&x=%zz";
  return path;
}

// Everything a JSON reply of the API must be, whatever was asked.
void expectWellFormedApiReply(const Reply& r, const std::string& what) {
  // Status -1 stands for no reply at all. A failed assertion leaves just this helper, and the
  // calling test goes on with its next request.
  ASSERT_NE(r.status, -1) << what << ": no reply (" << r.failure << ")";
  // 500 is not on the list, so an error inside the server counts as a failure here even when its
  // reply is well formed.
  EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 401 || r.status == 404 || r.status == 413 ||
              r.status == 431)
      << what << ": " << r;
  EXPECT_EQ(r.headerCount("Cache-Control"), 1u) << what;
  EXPECT_EQ(r.headerCount("X-Content-Type-Options"), 1u) << what;
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8") << what << ": " << r;
  ASSERT_FALSE(r.body.empty()) << what;
  EXPECT_EQ(r.body.back(), '\n') << what;
  const json body = json::parse(r.body, nullptr, false);
  ASSERT_FALSE(body.is_discarded()) << what << ": not JSON: " << r.body.substr(0, 300);
  // A 200 may hold a document of any shape; an error must be an object with its two members and
  // nothing else.
  if (r.status != 200) {
    ASSERT_TRUE(body.is_object()) << what << ": " << r.body;
    EXPECT_EQ(body.size(), 2u) << what << ": " << r.body;
    EXPECT_TRUE(body.value("message", json()).is_string()) << what << ": " << r.body;
    EXPECT_EQ(body.value("statusCode", -1), r.status) << what << ": " << r.body;
  }
}

// Checks of a set PIN cost a slow hash each; the fuzz keeps the lock off
// so "pin/verify" stays cheap even after a body happened to set one.
void keepPinOff(store::Store& store) {
  // An earlier body such as {"pin":"1234"} may have set a PIN, so the tests call this before each
  // request. The lock is a local value and is gone when the function returns, before that request
  // is sent.
  store::Store::Held held = store.lock();
  ASSERT_TRUE(store.kvSet(held, "pin", ""));
}

// Asks one route without a session and one with it, since either way of answering could have
// broken alone.
void expectStillServing(const LiveServer& s) {
  const Reply status = s.anon("GET", "/api/status");
  ASSERT_EQ(status.status, 200) << status;
  const json doc = status.json();
  EXPECT_TRUE(doc.contains("appVersion") && doc.contains("storeName")) << status.body;
  const Reply profile = s.call("GET", "/api/store/profile");
  ASSERT_EQ(profile.status, 200) << profile;
  // The exact member count is checked, so a member added to the profile document has to be counted
  // here too.
  EXPECT_EQ(profile.json().size(), 16u) << profile.body;
}

TEST(ApiFuzz, CutValidBodiesOnEveryRoute) {
  LiveServer s;
  std::mt19937 rng(20240611);
  for (const char* valid : kValidBodies) {
    const std::string body = valid;
    // The first cut is 0, an empty body, and the last stays below the full length, so the complete
    // text is not sent by this test.
    for (std::size_t cut = 0; cut < body.size(); cut += 3) {
      const std::string part = body.substr(0, cut);
      // Taking the remainder of the generator's plain output gives the same choices with any
      // standard library, which the distribution classes do not promise. Each draw has its own
      // statement, so their order is fixed as well.
      const char* route = kRoutes[rng() % std::size(kRoutes)];
      const char* method = kMethods[rng() % std::size(kMethods)];
      // Three requests in four carry the session, as without it the protected routes would stop at
      // 401 before reading the body.
      const bool session = rng() % 4 != 0;
      keepPinOff(s.store());
      const Reply r = s.send(method, std::string("/api/") + route, part,
                             session ? std::optional<std::string>(s.token()) : std::nullopt);
      expectWellFormedApiReply(r, std::string(method) + " " + route + " cut at " + std::to_string(cut));
    }
  }
  expectStillServing(s);
}

TEST(ApiFuzz, OddAndRandomBodiesOnEveryRoute) {
  LiveServer s;
  std::mt19937 rng(7341);
  std::vector<std::string> bodies = oddBodies();
  // Lengths run from 0 to 299 here and from 0 to 199 below, so an empty body can turn up among
  // them.
  for (int i = 0; i < 60; ++i) bodies.push_back(randomBytes(rng, rng() % 300));
  for (int i = 0; i < 60; ++i) bodies.push_back(randomJsonish(rng, rng() % 200));
  // The index chooses the route: body 0 goes to a random one, body 1 to the profile, body 2 to
  // "pin/verify" and body 5 to "pin/set". Inserting a body into the list shifts the later ones to
  // other routes.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The body-reading routes get every body; the others a sample.
    const char* route = i % 3 == 0 ? kRoutes[rng() % std::size(kRoutes)]
                                   : (i % 3 == 1 ? "store/profile" : (i % 2 ? "pin/set" : "pin/verify"));
    // Profile requests are PATCH in half of the cases plus the share of the random other half, 7
    // in 12 altogether, so most of those bodies come with the method that edits the profile.
    const char* method = i % 3 == 1 ? (rng() % 2 ? "PATCH" : kMethods[rng() % std::size(kMethods)])
                                    : kMethods[rng() % std::size(kMethods)];
    const bool session = rng() % 5 != 0;
    keepPinOff(s.store());
    const Reply r = s.send(method, std::string("/api/") + route, bodies[i],
                           session ? std::optional<std::string>(s.token()) : std::nullopt);
    expectWellFormedApiReply(r, std::string(method) + " " + route + " body #" + std::to_string(i));
  }
  expectStillServing(s);
}

TEST(ApiFuzz, RandomPathsMethodsAndSessions) {
  LiveServer s;
  std::mt19937 rng(90210);
  const std::string t = s.token();
  // The valid token is listed twice, which gives it two chances in nine. The rest are no session,
  // an empty one, and tokens cut, lengthened, prefixed with odd bytes or far too long.
  const std::vector<std::optional<std::string>> sessions = {
      std::nullopt, t, t, "", t.substr(1), t + "x", "\xff\xfe" + t, std::string(4000, 'f'), "%00",
  };
  for (int i = 0; i < 250; ++i) {
    const std::string path = randomApiPath(rng);
    const char* method = kMethods[rng() % std::size(kMethods)];
    const auto& session = sessions[rng() % sessions.size()];
    const std::string body = rng() % 3 == 0 ? randomJsonish(rng, rng() % 80) : "";
    keepPinOff(s.store());
    const Reply r = s.send(method, path, body, session);
    // Paths can run to thousands of characters, so the label keeps just the first 120.
    expectWellFormedApiReply(r, std::string(method) + " " + path.substr(0, 120));
  }
  expectStillServing(s);
}

// A request line past what the HTTP library reads is refused by the
// library itself; the refusal must still be one the API uses.
TEST(ApiFuzz, OverlongPathsGetAnApiStatus) {
  LiveServer s;
  // The helper takes any of its listed statuses, so this does not fix the length at which the
  // refusal starts. Each length is tried without and with a session, because a path short enough
  // to be routed may be answered differently.
  for (std::size_t length : {2000u, 8000u, 9000u, 20000u, 100000u}) {
    for (bool session : {false, true}) {
      const std::string path = "/api/" + std::string(length, 'a');
      const Reply r = s.send("GET", path, "", session ? std::optional<std::string>(s.token()) : std::nullopt);
      expectWellFormedApiReply(r, "path of " + std::to_string(length) + " bytes");
    }
  }
  expectStillServing(s);
}

}  // namespace
}  // namespace norvane::apitest
