// The head of an HTTP/1.x request (request line and header lines) read from
// its bytes, with nothing taken on trust: the method is kept as sent (the
// caller judges it, after its own admission checks), the target must be a path,
// every line ends in CRLF, and the head's size is bounded by the reader
// before it gets here.
#pragma once

#include <httplib.h>

#include <expected>
#include <string>
#include <string_view>

namespace norvane::http {

inline constexpr std::size_t kMaxHeadBytes = 32 * 1024;
inline constexpr std::size_t kMaxHeaderLines = 100;

struct RequestHead {
  std::string method;
  std::string path;  // percent-decoded
  httplib::Params params;  // the query, decoded ("+" is a space)
  httplib::Headers headers;
  int minorVersion = 1;  // HTTP/1.0 or 1.1
};

// Why a head was refused: the reply's status and its code.
struct HeadRefusal {
  int status = 400;
  const char* code = "BAD_REQUEST";
};

// The head of text: the request line and the header lines, each ending in
// CRLF, up to the empty line that ends them (which may be left off). One
// empty line before the request line is skipped, as a client may send one
// after a body. Refused with 431 "HEADERS_TOO_LARGE" beyond
// kMaxHeaderLines header lines; with 400 "BAD_REQUEST" for anything this
// server cannot read safely: a bare LF or CR, a control byte in a value
// (HTAB aside), a folded line, a target that is not a path.
std::expected<RequestHead, HeadRefusal> parseHead(std::string_view text);

// %XX sequences decoded; plusAsSpace for query parts. A malformed escape
// stays as written.
std::string percentDecode(std::string_view text, bool plusAsSpace);

// Where the head ends in buffer: the offset just past its empty line, or 0
// when it has not arrived yet. A blank line made with a bare LF ends it too,
// so that such a head is refused at once instead of waited for.
std::size_t headEnd(std::string_view buffer);

}  // namespace norvane::http
