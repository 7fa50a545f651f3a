// Reading a request head from its bytes: what is taken, and what is refused.
#include <gtest/gtest.h>

#include "server/http_head.h"

namespace norvane::server {
namespace {

TEST(HttpHead, ReadsTheRequestLineQueryAndHeaders) {
  // The target is split before it is decoded: an escaped slash ends up as a plain one in the path,
  // while in the query "+" also becomes a space. The head here stops after its last header line,
  // so parseHead does not need the closing blank line.
  const auto h = parseHead("GET /api/repairs%2Fx?q=%C3%A9cran+cass%C3%A9&page=2&flag&=v&a=1&a=2 HTTP/1.1\r\n"
                           "Host: 127.0.0.1:80\r\nX-Session:   abc \t\r\nx-empty:\r\n");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->method, "GET");
  EXPECT_EQ(h->path, "/api/repairs/x");
  EXPECT_EQ(h->minorVersion, 1);
  EXPECT_EQ(h->params.find("q")->second, "écran cassé");
  EXPECT_EQ(h->params.find("page")->second, "2");
  EXPECT_EQ(h->params.find("flag")->second, "");
  EXPECT_EQ(h->params.count("a"), 2u);
  // "&=v" is kept as a parameter whose name is empty, whereas "flag" without "=" is kept with an
  // empty value.
  EXPECT_EQ(h->params.count(""), 1u);
  // Header names in any case; values without the spaces around them.
  EXPECT_EQ(h->headers.find("x-session")->second, "abc");
  EXPECT_EQ(h->headers.find("X-EMPTY")->second, "");
}

TEST(HttpHead, RefusesWhatItCannotReadSafely) {
  const struct {
    const char* name;
    // Held as std::string because a head with a NUL inside needs an explicit length; built from a
    // plain literal it would end at the NUL.
    std::string head;
  } cases[] = {
      {"empty", ""},
      {"two words", "GET /\r\n"},
      {"four words", "GET / HTTP/1.1 x\r\n"},
      {"double space", "GET  / HTTP/1.1\r\n"},
      {"a method with a space-like byte", "G\x01T / HTTP/1.1\r\n"},
      {"HTTP/0.9", "GET / HTTP/0.9\r\n"},
      {"HTTP/2", "GET / HTTP/2\r\n"},
      {"lower-case version", "GET / http/1.1\r\n"},
      {"absolute address", "GET http://evil.example/ HTTP/1.1\r\n"},
      {"asterisk", "OPTIONS * HTTP/1.1\r\n"},
      {"a control byte in the target", "GET /a\x7f HTTP/1.1\r\n"},
      {"a header without a colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n"},
      {"a space before the colon", "GET / HTTP/1.1\r\nHost : 127.0.0.1\r\n"},
      {"a folded header line", "GET / HTTP/1.1\r\nX-A: 1\r\n  more\r\n"},
      {"a NUL in a value", std::string("GET / HTTP/1.1\r\nX-A: a\0b\r\n", 27)},
      {"a bare CR in a value", "GET / HTTP/1.1\r\nX-A: a\rb\r\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parseHead(c.head)) << c.name;
  std::string many = "GET / HTTP/1.1\r\n";
  // The "<=" makes one line more than kMaxHeaderLines, and each name differs, so the refusal
  // cannot come from a repeated header.
  for (std::size_t i = 0; i <= kMaxHeaderLines; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_FALSE(parseHead(many)) << "more header lines than allowed";
}

TEST(HttpHead, TakesMethodsAsSentForTheCallerToJudge) {
  for (const char* m : {"MKCOL", "get", "FOO", "PATCH"}) {
    // The request line ends in a bare LF here, which is accepted just like CRLF.
    const auto h = parseHead(std::string(m) + " /api/status HTTP/1.0\n");
    ASSERT_TRUE(h) << m;
    EXPECT_EQ(h->method, m);
    EXPECT_EQ(h->minorVersion, 0);
  }
}

TEST(HttpHead, PercentDecodingLeavesBrokenEscapesAsWritten) {
  const struct {
    const char* in;
    bool plus;
    const char* want;
  } cases[] = {
      {"%41%42", false, "AB"},      {"a+b", false, "a+b"}, {"a+b", true, "a b"}, {"%", false, "%"},
      {"%4", false, "%4"},          {"%zz", true, "%zz"},  {"100%", true, "100%"}, {"%2B", true, "+"},
  };
  // With plus set, "+" turns into a space but "%2B" stays "+", so a decoded byte is not translated
  // a second time.
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in, c.plus), c.want) << c.in;
}

TEST(HttpHead, FindsTheEndOfAHead) {
  const struct {
    std::string buffer;
    // Offset just past the blank line, where the body begins: 16 + 9 + 2 = 27 with CRLF, 15 + 8 +
    // 1 = 24 with LF. 0 means the head is not complete yet.
    std::size_t end;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\nBODY", 27}, {"GET / HTTP/1.1\nHost: x\n\nBODY", 24},
      {"GET / HTTP/1.1\r\nHost: x\r\n", 0},          {"", 0},
      {"GET / HTTP/1.1\r\n\r\n", 18},
  };
  for (const auto& c : cases) EXPECT_EQ(headEnd(c.buffer), c.end) << c.buffer;
}

}  // namespace
}  // namespace norvane::server
