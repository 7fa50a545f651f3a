// What every reply carries whatever answers it: the two safety headers
// exactly once, no CORS headers, and for JSON the content type, the one
// closing line break and the error shape.
#include <gtest/gtest.h>

#include "server/live_server.h"

namespace norvane::apitest {
namespace {

// Tests send exactly this many bytes and one more, to hold the limit from both sides.
constexpr std::size_t kSixteenMiB = 16 * 1024 * 1024;

// A request as the frame tests send it.
struct Ask {
  // Only labels failures; it is not sent.
  const char* name;
  const char* method;
  std::string path;
  std::string body;
  // True sends the server's own token, false sends no session at all.
  bool session;
  int status;
};

// One request for each way a reply can come about: from an API route, from the interface, as a
// redirect, or as a refusal. The preflight row expects 401, so OPTIONS gets no special answer and
// needs a session like other methods on that route.
std::vector<Ask> everyKindOfReply() {
  return {
      {"JSON reply", "GET", "/api/status", "", false, 200},
      {"JSON reply with a session", "GET", "/api/store/profile", "", true, 200},
      {"interface page", "GET", "/", "", false, 200},
      {"interface asset", "GET", "/assets/x.js", "", false, 200},
      {"redirect", "GET", "/index.html", "", false, 301},
      {"plain-text 404", "GET", "/nope", "", false, 404},
      {"401", "GET", "/api/notifications", "", false, 401},
      {"JSON 404", "GET", "/api/nope", "", true, 404},
      {"JSON 400", "POST", "/api/pin/set", R"({"pin":"12"})", true, 400},
      {"preflight", "OPTIONS", "/api/store/profile", "", false, 401},
      {"body over 16 MiB", "POST", "/api/status", std::string(kSixteenMiB + 1, 'a'), true, 413},
  };
}

// Headers is a multimap that ignores case, so count() sees a header that was added twice, perhaps
// by two layers. The values are read only behind a find() check: a missing header then fails the
// count and does not dereference end().
void expectSafetyHeaders(const httplib::Headers& headers, const std::string& what) {
  EXPECT_EQ(headers.count("Cache-Control"), 1u) << what;
  EXPECT_EQ(headers.count("X-Content-Type-Options"), 1u) << what;
  if (auto it = headers.find("Cache-Control"); it != headers.end()) {
    EXPECT_EQ(it->second, "no-store") << what;
  }
  if (auto it = headers.find("X-Content-Type-Options"); it != headers.end()) {
    EXPECT_EQ(it->second, "nosniff") << what;
  }
  for (const auto& [name, value] : headers) {
    // Lower-cased by hand because the prefix is compared as plain text. For
    // "Access-Control-Allow-Origin" rfind(..., 0) gives 0 and the check fails; a name without the
    // prefix gives npos.
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(lower.rfind("access-control-", 0), 0u) << what << ": " << name << ": " << value;
  }
}

TEST(ApiFrame, EveryReplyCarriesTheSafetyHeadersOnceAndNoCors) {
  // Started with a UI tree because the list also asks for "/" and "/assets/x.js".
  LiveServer s(sampleUi().tree());
  // A foreign page asking: a CORS-minded server would answer with
  // Access-Control-* headers, which would let that page read our replies.
  const httplib::Headers foreign{{"Origin", "http://evil.example"},
                                 {"Access-Control-Request-Method", "PATCH"},
                                 {"Access-Control-Request-Headers", "X-Session"}};
  for (const Ask& a : everyKindOfReply()) {
    const Reply r = s.send(a.method, a.path, a.body,
                           a.session ? std::optional<std::string>(s.token()) : std::nullopt, foreign);
    EXPECT_EQ(r.status, a.status) << a.name << ": " << r;
    expectSafetyHeaders(r.headers, a.name);
  }
}

// Requests the HTTP library refuses before any route sees them.
TEST(ApiFrame, LibraryRefusalsUseTheJsonErrorShape) {
  LiveServer s(sampleUi().tree());
  struct Case {
    const char* name;
    std::string request;
  };
  const Case cases[] = {
      {"not a request line", "GARBAGE\r\n\r\n"},
      {"a method HTTP does not have", "BREW /api/status HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a chunked body whose chunk size is not hex",
       "POST /api/pin/verify HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Sent as raw text, since an HTTP client builds well-formed requests and could not produce
    // these.
    const RawReply r = parseRaw(s.raw(c.request));
    ASSERT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.count("Cache-Control"), 1u) << c.name;
    EXPECT_EQ(r.value("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(r.count("X-Content-Type-Options"), 1u) << c.name;
    EXPECT_EQ(r.value("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_EQ(r.value("Content-Type"), "application/json; charset=utf-8") << c.name;
    // The last argument turns exceptions off: a body that is not JSON becomes a discarded value,
    // which is no object, and the next line fails with the body printed instead of a throw.
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.name << ": " << r.body;
    EXPECT_EQ(body.size(), 2u) << c.name;
    // A missing message falls back to null, which is not a string, so absence fails here too.
    EXPECT_TRUE(body.value("message", nlohmann::json()).is_string()) << c.name;
    EXPECT_EQ(body.value("statusCode", 0), 400) << c.name;
  }
  // The server is still there after each refusal.
  EXPECT_EQ(s.anon("GET", "/api/status").status, 200);
}

TEST(ApiFrame, BodyOverSixteenMiBIsRefusedWithJson413) {
  LiveServer s;
  for (const char* route : {"/api/status", "/api/store/profile"}) {
    // Both routes must refuse alike, so the limit does not depend on what a route would do with
    // the body.
    const Reply r = s.call("PATCH", route, std::string(kSixteenMiB + 1, ' '));
    ASSERT_EQ(r.status, 413) << route << ": " << r;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    const nlohmann::json body = r.json();
    EXPECT_EQ(body.size(), 2u);
    EXPECT_TRUE(body.value("message", nlohmann::json()).is_string());
    EXPECT_FALSE(body.value("message", std::string()).empty());
    EXPECT_EQ(body.value("statusCode", 0), 413);
  }
  // Exactly at the limit is still read and answered.
  const Reply atLimit = s.call("POST", "/api/pin/verify", std::string(kSixteenMiB, ' '));
  // Sixteen MiB of blanks is no JSON, yet the answer is ok: no PIN is set on this fresh server,
  // and then any verify succeeds. A 200 therefore shows that the size alone was accepted.
  EXPECT_EQ(atLimit.status, 200) << atLimit;
  EXPECT_EQ(atLimit.body, "{\"ok\":true}\n");
}

TEST(ApiFrame, JsonRepliesHaveTheContentTypeAndOneClosingLineBreak) {
  LiveServer s;
  // Mixes successes and errors, with and without a session, because the framing must not depend on
  // the outcome.
  for (const Ask& a : std::vector<Ask>{
           {"status", "GET", "/api/status", "", false, 200},
           {"pin/verify", "POST", "/api/pin/verify", "{}", false, 200},
           {"profile", "GET", "/api/store/profile", "", true, 200},
           {"profile patch", "PATCH", "/api/store/profile", R"({"city":"Oran"})", true, 200},
           {"notifications", "GET", "/api/notifications", "", true, 200},
           {"public/settings", "GET", "/api/public/settings", "", true, 200},
           {"guide/seen", "POST", "/api/guide/seen", "", true, 200},
           {"401", "GET", "/api/store/profile", "", false, 401},
           {"404", "GET", "/api/nope", "", true, 404},
           {"400", "POST", "/api/pin/set", R"({"pin":"1234567"})", true, 400},
       }) {
    const Reply r = s.send(a.method, a.path, a.body,
                           a.session ? std::optional<std::string>(s.token()) : std::nullopt);
    EXPECT_EQ(r.status, a.status) << a.name << ": " << r;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8") << a.name;
    EXPECT_EQ(r.headerCount("Content-Type"), 1u) << a.name;
    // Must stop the test on an empty body, as back() on an empty string is undefined.
    ASSERT_FALSE(r.body.empty()) << a.name;
    EXPECT_EQ(r.body.back(), '\n') << a.name;
    // Compact JSON: the closing line break is the only one.
    EXPECT_EQ(r.body.find('\n'), r.body.size() - 1) << a.name << ": " << r.body;
    EXPECT_FALSE(r.json().is_discarded()) << a.name;
  }
}

TEST(ApiFrame, ErrorRepliesAreMessageAndStatusCodeInKeyOrder) {
  LiveServer s;
  struct Case {
    Ask ask;
    // Compared as text and not as parsed JSON, because parsing would hide the key order, the
    // spacing and the closing line break that this test is about.
    const char* body;
  };
  const Case cases[] = {
      {{"no session", "GET", "/api/store/profile", "", false, 401},
       "{\"message\":\"NO_SESSION\",\"statusCode\":401}\n"},
      {{"unknown route", "GET", "/api/nope", "", true, 404},
       "{\"message\":\"NOT_FOUND\",\"statusCode\":404}\n"},
      {{"pin too short", "POST", "/api/pin/set", R"({"pin":"123"})", true, 400},
       "{\"message\":\"INVALID_PIN_FORMAT\",\"statusCode\":400}\n"},
  };
  for (const Case& c : cases) {
    const Reply r = s.send(c.ask.method, c.ask.path, c.ask.body,
                           c.ask.session ? std::optional<std::string>(s.token()) : std::nullopt);
    EXPECT_EQ(r.status, c.ask.status) << c.ask.name << ": " << r;
    EXPECT_EQ(r.body, c.body) << c.ask.name;
  }
}

// "<", ">" and "&" never appear raw in a JSON reply, so a reply read as
// HTML by mistake cannot open a tag.
TEST(ApiFrame, HtmlCharactersAreEscapedInsideJsonStrings) {
  LiveServer s;
  // Written as "storeName", the value comes back as "name" in the profile and as "storeName" in
  // the status.
  const Reply saved = s.call("PATCH", "/api/store/profile", R"({"storeName":"A<b>&c"})");
  ASSERT_EQ(saved.status, 200) << saved;
  EXPECT_NE(saved.body.find(R"("name":"A\u003cb\u003e\u0026c")"), std::string::npos) << saved.body;
  EXPECT_EQ(saved.json().value("name", ""), "A<b>&c");

  for (const char* path : {"/api/status", "/api/store/profile"}) {
    const Reply r = s.call("GET", path);
    // Searches the whole reply and not just the name, so a raw character in any other member fails
    // as well. The check after it makes sure the name was there at all; without it a reply lacking
    // the name would pass.
    EXPECT_EQ(r.body.find_first_of("<>&"), std::string::npos) << path << ": " << r.body;
    EXPECT_NE(r.body.find(R"(A\u003cb\u003e\u0026c)"), std::string::npos) << path << ": " << r.body;
  }
  EXPECT_EQ(s.call("GET", "/api/status").json().value("storeName", ""), "A<b>&c");
}

}  // namespace
}  // namespace norvane::apitest
