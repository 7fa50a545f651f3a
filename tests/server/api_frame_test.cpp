// What every reply carries whatever answers it: the two safety headers
// exactly once, no CORS headers, and for JSON the content type, the one
// closing line break and the error shape.
#include <gtest/gtest.h>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

// The largest bodies the tests expect to be read, 4096 and 1048576 bytes. One byte more must give
// a 413.
constexpr std::size_t kPublicLimit = 4 * 1024;
constexpr std::size_t kApiLimit = 1024 * 1024;

// A request as the frame tests send it.
struct Ask {
  const char* name;
  const char* method;
  std::string path;
  std::string body;
  // Whether the running server's own token goes along. False sends the request without a session
  // at all.
  bool session;
  // The status expected when the request's origin is accepted.
  int status;
};

// One request for each way of answering, errors included, so that a header set on one path but not
// on another shows up. The page and asset rows count on a server built with the sample interface.
// The OPTIONS row expects an ordinary 401, as preflights get no special answer. The last row is
// 4097 bytes, one over the public limit.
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
      {"body over the limit", "POST", "/api/status", std::string(kPublicLimit + 1, 'a'), true, 413},
  };
}

// The counts come first because the header map can hold a name twice, and find would show just one
// of the values. A missing header fails its count, and the check against end() then keeps the
// iterator from being read.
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
    std::string lower = name;
    // Header names compare without regard to case, so the prefix test needs one spelling. The cast
    // to unsigned char is required: tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Searching backwards from position 0 can match just at the very start, so a result of 0 means
    // the name begins with the prefix, and npos passes.
    EXPECT_NE(lower.rfind("access-control-", 0), 0u) << what << ": " << name << ": " << value;
  }
}

TEST(ApiFrame, EveryReplyCarriesTheSafetyHeadersOnceAndNoCors) {
  LiveServer s(sampleUi().tree());
  // The interface's own page: its origin is the server's address.
  const httplib::Headers own{{"Origin", "http://" + s.host()}};
  // A foreign page asking: a CORS-minded server would answer with
  // Access-Control-* headers, which would let that page read our replies;
  // this one refuses it outright.
  const httplib::Headers foreign{{"Origin", "http://evil.example"},
                                 {"Access-Control-Request-Method", "PATCH"},
                                 {"Access-Control-Request-Headers", "X-Session"}};
  // Each request is sent twice with the same session, first from the server's own origin and then
  // from the foreign one. The second must be a 403 whatever the first gave, be it 200, 301, 401,
  // 404 or 413, so the origin decides before the session, the route and the body size do.
  for (const Ask& a : everyKindOfReply()) {
    const auto session = a.session ? std::optional<std::string>(s.token()) : std::nullopt;
    const Reply r = s.send(a.method, a.path, a.body, session, own);
    EXPECT_EQ(r.status, a.status) << a.name << ": " << r;
    expectSafetyHeaders(r.headers, a.name);
    const Reply refused = s.send(a.method, a.path, a.body, session, foreign);
    EXPECT_EQ(refused.status, 403) << a.name << " from another page: " << refused;
    expectSafetyHeaders(refused.headers, std::string(a.name) + " from another page");
  }
}

// Requests refused before any route sees them.
TEST(ApiFrame, RefusalsBeforeRoutingUseTheJsonErrorShape) {
  LiveServer s(sampleUi().tree());
  // These requests are written out by hand as text, since their faults have to reach the server
  // unchanged. Each row therefore supplies its own Host line and the blank line that ends the
  // headers; rows about the host leave it out, change it or repeat it.
  const std::string host = "Host: " + s.host() + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"not a request line", "GARBAGE\r\n\r\n", 400},
      {"a method HTTP does not have", "BREW /api/status HTTP/1.1\r\n" + host + "\r\n", 400},
      {"a header line without a colon", "GET /api/status HTTP/1.1\r\n" + host + "oops\r\n\r\n", 400},
      {"an absolute address", "GET http://127.0.0.1/api/status HTTP/1.1\r\n" + host + "\r\n", 400},
      {"HTTP/2 on a text connection", "GET /api/status HTTP/2.0\r\n" + host + "\r\n", 400},
      {"a chunked body", "POST /api/pin/verify HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411},
      {"two lengths that disagree", "POST /api/pin/verify HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
      {"a length that is not a number", "POST /api/pin/verify HTTP/1.1\r\n" + host + "Content-Length: 2x\r\n\r\n{}", 400},
      {"another host", "GET /api/status HTTP/1.1\r\nHost: evil.example:" + std::to_string(s.port()) + "\r\n\r\n", 403},
      {"no host", "GET /api/status HTTP/1.1\r\n\r\n", 403},
      {"two hosts", "GET /api/status HTTP/1.1\r\n" + host + host + "\r\n", 403},
      {"another origin", "POST /api/pin/verify HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\nContent-Length: 2\r\n\r\n{}", 403},
      {"the null origin", "POST /api/pin/verify HTTP/1.1\r\n" + host + "Origin: null\r\nContent-Length: 2\r\n\r\n{}", 403},
      {"headers beyond their size", "GET /api/status HTTP/1.1\r\n" + host + "X-Pad: " + std::string(40000, 'a') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    // A wrong status ends the whole test here, so later rows are not tried after it.
    const RawReply r = parseRaw(s.raw(c.request));
    ASSERT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.count("Cache-Control"), 1u) << c.name;
    EXPECT_EQ(r.value("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(r.count("X-Content-Type-Options"), 1u) << c.name;
    EXPECT_EQ(r.value("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_EQ(r.value("Content-Type"), "application/json; charset=utf-8") << c.name;
    // The refusal also has to announce the close. With lengths 2 and 3 in one request, for
    // example, there is no telling where a next request on the connection would begin.
    EXPECT_EQ(r.value("Connection"), "close") << c.name;
    // With exceptions turned off a body that is not JSON becomes a discarded value, which is no
    // object, so the next line fails and prints the text instead of the test being thrown out of.
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.name << ": " << r.body;
    EXPECT_EQ(body.size(), 2u) << c.name;
    // The null default makes a missing "message" fail the string check. In the same way the 0 used
    // for "statusCode" matches none of the expected statuses.
    EXPECT_TRUE(body.value("message", nlohmann::json()).is_string()) << c.name;
    EXPECT_EQ(body.value("statusCode", 0), c.status) << c.name;
  }
  // The server is still there after each refusal.
  EXPECT_EQ(s.anon("GET", "/api/status").status, 200);
}

TEST(ApiFrame, BodiesBeyondTheirRoutesLimitAreRefusedWithJson413) {
  LiveServer s;
  const struct {
    const char* method;
    const char* path;
    std::size_t limit;
  } cases[] = {{"POST", "/api/status", kPublicLimit},
               {"POST", "/api/pin/verify", kPublicLimit},
               {"PATCH", "/api/store/profile", kApiLimit},
               {"POST", "/api/repairs", kApiLimit}};
  for (const auto& c : cases) {
    // The body is nothing but spaces, one more than the limit, so the refusal comes from the size
    // and not from a value inside.
    const Reply r = s.call(c.method, c.path, std::string(c.limit + 1, ' '));
    ASSERT_EQ(r.status, 413) << c.path << ": " << r;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.json(), (nlohmann::json{{"message", "PAYLOAD_TOO_LARGE"}, {"statusCode", 413}})) << c.path;
  }
  // Exactly at the limit is still read and answered.
  const Reply atLimit = s.call("POST", "/api/pin/verify", std::string(kPublicLimit, ' '));
  // The 4096 spaces hold no "pin" member, yet the answer is a plain ok, as this test has set no
  // PIN.
  EXPECT_EQ(atLimit.status, 200) << atLimit;
  EXPECT_EQ(atLimit.body, "{\"ok\":true}\n");
  // The JSON object is 15 characters long, so 15 fewer spaces bring the whole body to exactly
  // 1048576 bytes. Spaces after the document are legal JSON. Changing the city means changing the
  // 15 as well.
  const Reply profile = s.call("PATCH", "/api/store/profile", R"({"city":"Oran"})" + std::string(kApiLimit - 15, ' '));
  EXPECT_EQ(profile.status, 200) << profile;
}

TEST(ApiFrame, JsonRepliesHaveTheContentTypeAndOneClosingLineBreak) {
  LiveServer s;
  // The rows mix 200 with 401, 404 and 400, because errors must keep the same form as successes.
  // They run in order on one server, so the first profile patch has already been stored when the
  // later rows are asked.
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
    // Counted apart from the value, since reading a header by name would not reveal a second one.
    EXPECT_EQ(r.headerCount("Content-Type"), 1u) << a.name;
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
    // The texts are compared rather than parsed values, as parsed objects are equal whatever order
    // their members came in.
    EXPECT_EQ(r.body, c.body) << c.ask.name;
  }
}

// "<", ">" and "&" never appear raw in a JSON reply, so a reply read as
// HTML by mistake cannot open a tag.
TEST(ApiFrame, HtmlCharactersAreEscapedInsideJsonStrings) {
  LiveServer s;
  const Reply saved = s.call("PATCH", "/api/store/profile", R"({"storeName":"A<b>&c"})");
  ASSERT_EQ(saved.status, 200) << saved;
  EXPECT_NE(saved.body.find(R"("name":"A\u003cb\u003e\u0026c")"), std::string::npos) << saved.body;
  // Parsing undoes the escapes, so the reader gets back the name exactly as it was typed.
  EXPECT_EQ(saved.json().value("name", ""), "A<b>&c");

  for (const char* path : {"/api/status", "/api/store/profile"}) {
    const Reply r = s.call("GET", path);
    // The whole body is searched, not just the name, so an unescaped character in another member
    // fails too.
    EXPECT_EQ(r.body.find_first_of("<>&"), std::string::npos) << path << ": " << r.body;
    EXPECT_NE(r.body.find(R"(A\u003cb\u003e\u0026c)"), std::string::npos) << path << ": " << r.body;
  }
  EXPECT_EQ(s.call("GET", "/api/status").json().value("storeName", ""), "A<b>&c");
}

}  // namespace
}  // namespace norvane::apitest
