// The head of an HTTP/1.x request (request line and header lines) read from
// its bytes, with nothing taken on trust: the method is kept as sent (the
// caller judges it, after the session check), the target must be a path,
// and the head's size and header count are bounded by the reader before it
// gets here.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace norvane::server {

inline constexpr std::size_t kMaxHeadBytes = 32 * 1024;
inline constexpr std::size_t kMaxHeaderLines = 100;

struct RequestHead {
  std::string method;
  std::string path;  // percent-decoded
  httplib::Params params;  // the query, decoded ("+" is a space)
  httplib::Headers headers;
  int minorVersion = 1;  // HTTP/1.0 or 1.1
};

// The head of text, which holds the request line and the header lines each
// ending in CRLF (or LF), without the empty line that ends them. nullopt:
// not a request this server can read (400).
std::optional<RequestHead> parseHead(std::string_view text);

// %XX sequences decoded; plusAsSpace for query parts. A malformed escape
// stays as written.
std::string percentDecode(std::string_view text, bool plusAsSpace);

// Where the head ends in buffer: the offset just past its empty line, or 0
// when it has not arrived yet.
std::size_t headEnd(std::string_view buffer);

}  // namespace norvane::server
