// The session check and how paths and methods are matched to routes.
#include <gtest/gtest.h>

#include <cctype>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

// Whole replies, compared byte for byte including the final newline, so a refusal cannot carry
// extra detail that differs between routes.
const char kNoSession[] = "{\"message\":\"NO_SESSION\",\"statusCode\":401}\n";
const char kNotFound[] = "{\"message\":\"NOT_FOUND\",\"statusCode\":404}\n";
const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, and char may be signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Writes each byte as '%' and two lower-case hex digits, so 'a' (0x61) becomes "%61". The loop
// variable is unsigned so that the shift gives an index from 0 to 15.
std::string percentEncoded(const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

TEST(ApiSession, OnlyTheExactTokenOpensProtectedRoutes) {
  LiveServer s;
  const std::string t = s.token();
  std::string lastChanged = t;
  // Swaps in '1' when the digit is '0' and '0' otherwise, so the result always differs from the
  // token but keeps its length. Changing only the last or only the first digit shows that the
  // comparison covers both ends.
  lastChanged.back() = lastChanged.back() == '0' ? '1' : '0';
  std::string firstChanged = t;
  firstChanged.front() = firstChanged.front() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    // nullopt sends no X-Session header at all, while "" sends one with an empty value; both must
    // be refused.
    std::optional<std::string> session;
  };
  const Case refused[] = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"one byte short", t.substr(0, t.size() - 1)},
      {"one byte long", t + "0"},
      {"last digit changed", lastChanged},
      {"first digit changed", firstChanged},
      {"upper-cased", upper(t)},
      {"twice", t + t},
      // The HTTP library decodes percent escapes in header values, so only
      // an encoding of another token can be told apart here.
      {"percent-encoded other token", percentEncoded(lastChanged)},
      {"a bearer prefix", "Bearer " + t},
  };
  for (const Case& c : refused) {
    const Reply r = s.send("GET", "/api/store/profile", "", c.session);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.body, kNoSession) << c.name;
  }
  // The right token still works after the whole run of refusals, so failed tries do not lock the
  // session.
  const Reply ok = s.send("GET", "/api/store/profile", "", t);
  EXPECT_EQ(ok.status, 200) << ok;
}

// White space around a header value is not part of it in HTTP, so it
// neither spoils the right token nor rescues a wrong one; written byte for
// byte so no client can tidy it away first.
TEST(ApiSession, TokenWithSurroundingSpaceIsNoSession) {
  LiveServer s;
  std::string wrong = s.token();
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  for (const std::string& value : {wrong + " ", wrong + "\t", " " + wrong + " ", s.token() + " x"}) {
    const RawReply r = parseRaw(s.raw("GET /api/notifications HTTP/1.1\r\nHost: " + s.host() + "\r\n"
                                      "Connection: close\r\nX-Session: " + value + "\r\n\r\n"));
    EXPECT_EQ(r.status, 401) << "[" << value << "]";
    EXPECT_EQ(r.body, kNoSession) << "[" << value << "]";
  }
  for (const std::string& value : {s.token(), s.token() + " ", " " + s.token()}) {
    const RawReply exact = parseRaw(s.raw("GET /api/notifications HTTP/1.1\r\nHost: " + s.host() + "\r\n"
                                          "Connection: close\r\nX-Session: " + value + "\r\n\r\n"));
    EXPECT_EQ(exact.status, 200) << "[" << value << "]";
  }
}

// Without a session nothing protected happens, not only the reply is 401.
TEST(ApiSession, ProtectedRoutesRefuseWithoutSessionAndChangeNothing) {
  LiveServer s;
  const std::string before = s.call("GET", "/api/store/profile").body;
  struct Case {
    const char* method;
    const char* path;
    const char* body;
  };
  const Case cases[] = {
      {"GET", "/api/store/profile", ""},
      {"PATCH", "/api/store/profile", R"({"storeName":"Intrus","city":"X"})"},
      {"GET", "/api/notifications", ""},
      {"POST", "/api/notifications", ""},
      {"GET", "/api/public/settings", ""},
      {"DELETE", "/api/public/settings", ""},
      {"POST", "/api/pin/set", R"({"pin":"1234"})"},
      {"POST", "/api/guide/seen", ""},
  };
  for (const Case& c : cases) {
    for (const std::optional<std::string>& session : {std::optional<std::string>(), std::optional<std::string>("x")}) {
      const Reply r = s.send(c.method, c.path, c.body, session);
      EXPECT_EQ(r.status, 401) << c.method << " " << c.path;
      EXPECT_EQ(r.body, kNoSession) << c.method << " " << c.path;
    }
  }
  EXPECT_EQ(s.call("GET", "/api/store/profile").body, before);
  EXPECT_EQ(s.store().KvGet("pin"), "");
  EXPECT_EQ(s.store().KvGet("guideSeen"), "");
  EXPECT_EQ(s.anon("GET", "/api/status").body,
            "{\"appVersion\":\"1.0.0\",\"guideSeen\":false,\"pinEnabled\":false,\"storeName\":\"\"}\n");
}

TEST(ApiSession, PublicRoutesAnswerEveryMethodWithoutSession) {
  LiveServer s;
  for (const char* method : kMethods) {
    for (const std::optional<std::string>& session : {std::optional<std::string>(), std::optional<std::string>("wrong")}) {
      const Reply status = s.send(method, "/api/status", "", session);
      EXPECT_EQ(status.status, 200) << method;
      EXPECT_EQ(status.body,
                "{\"appVersion\":\"1.0.0\",\"guideSeen\":false,\"pinEnabled\":false,\"storeName\":\"\"}\n")
          << method;
      // The body is empty and no PIN is set in a new database, so verifying answers ok for each
      // method, even with a wrong session.
      const Reply verify = s.send(method, "/api/pin/verify", "", session);
      EXPECT_EQ(verify.status, 200) << method;
      EXPECT_EQ(verify.body, "{\"ok\":true}\n") << method;
    }
  }
}

// A path that is no route: 401 before the session is shown, 404 after, so
// without a session nobody learns which routes exist.
TEST(ApiSession, UnknownPathsAre401WithoutSessionAnd404WithIt) {
  LiveServer s;
  // Near misses of real routes: another letter case, a trailing or doubled slash, a parent or a
  // longer path. Matching is exact, so "/api/Status" is not "/api/status" even though the latter
  // is public, and it needs a session like any unknown path.
  const char* const paths[] = {
      "/api/",          "/api/nope",          "/api/status/",      "/api/Status",
      "/api/STATUS",    "/api/pin/verify/",   "/api/Pin/Verify",   "/api/store/profile/",
      "/api/store",     "/api/store/Profile", "/api/pin",          "/api//status",
      "/api/status/x",  "/api/notifications/", "/api/guide",       "/api/guide/seen/",
      "/api/public",    "/api/public/settings/x", "/api/api/status", "/api/ status",
      // Line breaks, escaped: still paths like any other.
      "/api/nope%0A",   "/api/status%0D%0A",  "/api/%0A",         "/api/store/profile%0A",
  };
  for (const char* path : paths) {
    for (const char* method : {"GET", "POST", "PATCH"}) {
      const Reply anon = s.anon(method, path);
      EXPECT_EQ(anon.status, 401) << method << " " << path << ": " << anon;
      EXPECT_EQ(anon.body, kNoSession) << method << " " << path;
      const Reply known = s.call(method, path);
      EXPECT_EQ(known.status, 404) << method << " " << path << ": " << known;
      EXPECT_EQ(known.body, kNotFound) << method << " " << path;
    }
  }
}

// A known route asked with a method it does not serve is a path like any
// unknown one: 404, never 405, and its handler does not run.
TEST(ApiSession, KnownRoutesWithAMethodTheyDoNotServeAre404) {
  LiveServer s;
  struct Case {
    const char* method;
    const char* path;
    const char* body;
  };
  const Case cases[] = {
      {"POST", "/api/store/profile", R"({"storeName":"Par POST"})"},
      {"PUT", "/api/store/profile", R"({"storeName":"Par PUT"})"},
      {"DELETE", "/api/store/profile", ""},
      {"OPTIONS", "/api/store/profile", ""},
      {"GET", "/api/pin/set", ""},
      {"PUT", "/api/pin/set", R"({"pin":"1234"})"},
      {"PATCH", "/api/pin/set", R"({"pin":"1234"})"},
      {"DELETE", "/api/pin/set", ""},
      {"GET", "/api/guide/seen", ""},
      {"PUT", "/api/guide/seen", ""},
      {"DELETE", "/api/guide/seen", ""},
  };
  const std::string before = s.call("GET", "/api/store/profile").body;
  for (const Case& c : cases) {
    const Reply r = s.call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path << ": " << r;
    EXPECT_EQ(r.body, kNotFound) << c.method << " " << c.path;
    EXPECT_EQ(r.headerCount("Allow"), 0u) << c.method << " " << c.path;
    EXPECT_EQ(s.anon(c.method, c.path, c.body).status, 401) << c.method << " " << c.path;
  }
  EXPECT_EQ(s.call("GET", "/api/store/profile").body, before);
  EXPECT_EQ(s.store().KvGet("pin"), "");
  EXPECT_EQ(s.store().KvGet("guideSeen"), "");
}

}  // namespace
}  // namespace norvane::apitest
