// Reading a request head from its bytes: what is taken, and what is refused.
#include <gtest/gtest.h>

#include "http/http_head.h"

namespace norvane::http {
namespace {

TEST(HttpHead, ReadsTheRequestLineQueryAndHeaders) {
  // The text stops after the last header, without the empty line that ends a head, and is still
  // read. In the path "%2F" becomes a plain slash, so "/api/repairs%2Fx" comes back as
  // "/api/repairs/x". In the query "%C3%A9" gives the two bytes of "é" and "+" gives a space.
  const auto h = parseHead("GET /api/repairs%2Fx?q=%C3%A9cran+cass%C3%A9&page=2&flag&=v&a=1&a=2 HTTP/1.1\r\n"
                           "Host: 127.0.0.1:80\r\nX-Session:   abc \t\r\nx-empty:\r\n");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->method, "GET");
  EXPECT_EQ(h->path, "/api/repairs/x");
  EXPECT_EQ(h->minorVersion, 1);
  EXPECT_EQ(h->params.find("q")->second, "écran cassé");
  EXPECT_EQ(h->params.find("page")->second, "2");
  EXPECT_EQ(h->params.find("flag")->second, "");
  // A repeated name keeps both values, so a lookup with find() alone would miss one of them.
  EXPECT_EQ(h->params.count("a"), 2u);
  // "&=v" is kept as a parameter with an empty name rather than dropped.
  EXPECT_EQ(h->params.count(""), 1u);
  // Header names in any case; values without the spaces around them.
  EXPECT_EQ(h->headers.find("x-session")->second, "abc");
  EXPECT_EQ(h->headers.find("X-EMPTY")->second, "");
}

TEST(HttpHead, RefusesWhatItCannotReadSafely) {
  const struct {
    const char* name;
    // A std::string, not a char pointer, because one case holds a NUL byte: built from a bare
    // literal without a length, the text would end at that byte.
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
}

// Line ends, control bytes and the number of lines, each with the status
// its refusal is answered with (0: read).
TEST(HttpHead, JudgesLineEndsControlBytesAndHeaderCount) {
  // Builds a head with exactly n header lines. The request line and the empty line are not counted
  // in n, so lines(kMaxHeaderLines) sits on the limit and one more is refused. The names X-0, X-1
  // and so on differ, so repeated names play no part in the result.
  auto lines = [](std::size_t n) {
    std::string head = "GET / HTTP/1.1\r\n";
    for (std::size_t i = 0; i < n; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
  };
  const struct {
    const char* name;
    // In the SOH case the literal is split after "\x01" because a hex escape takes in each hex
    // digit that follows: "\x01b" would be one escape and not a control byte followed by "b".
    std::string head;
    int status;
  } cases[] = {
      {"CRLF throughout", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 0},
      {"a bare LF after the request line", "GET / HTTP/1.1\nHost: x\r\n\r\n", 400},
      {"a bare LF after a header", "GET / HTTP/1.1\r\nHost: x\nX-Hidden: 1\r\n\r\n", 400},
      {"a bare LF as the empty line", "GET / HTTP/1.1\r\nHost: x\r\n\n", 400},
      {"bare LFs only", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"a CR before a bare LF", "GET / HTTP/1.1\r\r\nHost: x\r\n\r\n", 400},
      {"one CRLF before the request line", "\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", 0},
      {"two CRLFs before the request line", "\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"a bare LF before the request line", "\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"a tab inside a value", "GET / HTTP/1.1\r\nX-A: a\tb\r\n\r\n", 0},
      {"bytes above 0x7F in a value", "GET / HTTP/1.1\r\nX-A: \xc3\xa9\r\n\r\n", 0},
      {"SOH in a value", "GET / HTTP/1.1\r\nX-A: a\x01" "b\r\n\r\n", 400},
      {"ESC in a value", "GET / HTTP/1.1\r\nX-A: \x1b[2J\r\n\r\n", 400},
      {"a vertical tab in a value", "GET / HTTP/1.1\r\nX-A: a\vb\r\n\r\n", 400},
      {"DEL in a value", "GET / HTTP/1.1\r\nX-A: a\x7f\r\n\r\n", 400},
      {"a form feed ending a value", "GET / HTTP/1.1\r\nX-A: a\f\r\n\r\n", 400},
      {"as many header lines as allowed", lines(kMaxHeaderLines), 0},
      {"one header line more", lines(kMaxHeaderLines + 1), 431},
  };
  for (const auto& c : cases) {
    const auto h = parseHead(c.head);
    // error() may be asked only when there is no value, so a head that was read is given the
    // status 0 here.
    EXPECT_EQ(h ? 0 : h.error().status, c.status) << c.name;
    if (!h) {
      // The status and the code go together: 431 carries HEADERS_TOO_LARGE, and the 400 refusals
      // in the table carry BAD_REQUEST. EXPECT_STREQ compares the characters, where EXPECT_EQ on
      // two char pointers would compare addresses.
      EXPECT_STREQ(h.error().code, c.status == 431 ? "HEADERS_TOO_LARGE" : "BAD_REQUEST") << c.name;
    }
  }
  // Tabs are trimmed like spaces at both ends of a value, while one in the middle stays: "
  // \ta\tb\t" is read as "a\tb".
  const auto tab = parseHead("GET / HTTP/1.1\r\nX-A: \ta\tb\t\r\n\r\n");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->headers.find("X-A")->second, "a\tb");
}

// The parser looks at the form of a method, not at whether it is known, and does not change its
// case: "get" stays "get". A caller that compares methods must expect both. The head here has no
// header lines at all, which is also accepted.
TEST(HttpHead, TakesMethodsAsSentForTheCallerToJudge) {
  for (const char* m : {"MKCOL", "get", "FOO", "PATCH"}) {
    const auto h = parseHead(std::string(m) + " /api/status HTTP/1.0\r\n");
    ASSERT_TRUE(h) << m;
    EXPECT_EQ(h->method, m);
    EXPECT_EQ(h->minorVersion, 0);
  }
}

// An escape is decoded only when two hex digits follow the percent sign. "%4" and "100%" are cut
// short and "%zz" has no hex digits, so these come back unchanged instead of failing.
TEST(HttpHead, PercentDecodingLeavesBrokenEscapesAsWritten) {
  const struct {
    const char* in;
    // When true, a "+" in the input becomes a space. This holds only for a "+" written as such:
    // "%2B" still gives "+", so the replacement must not run over text that is already decoded.
    bool plus;
    const char* want;
  } cases[] = {
      {"%41%42", false, "AB"},      {"a+b", false, "a+b"}, {"a+b", true, "a b"}, {"%", false, "%"},
      {"%4", false, "%4"},          {"%zz", true, "%zz"},  {"100%", true, "100%"}, {"%2B", true, "+"},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in, c.plus), c.want) << c.in;
}

// The result is the offset just past the empty line, where the body starts, or 0 when no empty
// line has come yet. For the first buffer that is 16 bytes of request line, 9 of header and 2 of
// empty line, so 27. The second uses bare LFs and gives 15 + 8 + 1 = 24: the end is found there
// too, although parseHead refuses such a head with 400.
TEST(HttpHead, FindsTheEndOfAHead) {
  const struct {
    std::string buffer;
    std::size_t end;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\nBODY", 27}, {"GET / HTTP/1.1\nHost: x\n\nBODY", 24},
      {"GET / HTTP/1.1\r\nHost: x\r\n", 0},          {"", 0},
      {"GET / HTTP/1.1\r\n\r\n", 18},
  };
  for (const auto& c : cases) EXPECT_EQ(headEnd(c.buffer), c.end) << c.buffer;
}

}  // namespace
}  // namespace norvane::http
