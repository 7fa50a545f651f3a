#include "http/http_head.h"

namespace norvane::http {
namespace {

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (char t : std::string_view("!#$%&'*+-.^_`|~"))
    if (c == t) return true;
  return false;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Line { Read, End, BareLf };

// One line without its CRLF. A line feed without its carriage return is
// refused: a reader that takes it as a line end and one that does not would
// see different requests in the same bytes. The last line may lack its end
// (the empty line after it is not always handed over).
Line nextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return Line::End;
  const std::size_t end = text.find('\n');
  line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (end == std::string_view::npos) return Line::Read;
  if (line.empty() || line.back() != '\r') return Line::BareLf;
  line.remove_suffix(1);
  return Line::Read;
}

// What a header value may hold: visible bytes, spaces, tabs and bytes
// above 0x7F; no other control byte.
bool isValueByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == '\t' || (u >= 0x20 && u != 0x7F);
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plusAsSpace && c == '+' ? ' ' : c;
  }
  return out;
}

std::size_t headEnd(std::string_view buffer) {
  for (std::size_t i = buffer.find('\n'); i != std::string_view::npos; i = buffer.find('\n', i + 1)) {
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
  }
  return 0;
}

std::expected<RequestHead, HeadRefusal> parseHead(std::string_view text) {
  const std::unexpected<HeadRefusal> bad(HeadRefusal{});
  if (text.starts_with("\r\n")) text.remove_prefix(2);
  std::string_view line;
  if (nextLine(text, line) != Line::Read) return bad;
  // METHOD SP target SP HTTP/1.x, single spaces.
  const std::size_t a = line.find(' ');
  const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return bad;
  RequestHead head;
  const std::string_view method = line.substr(0, a);
  const std::string_view target = line.substr(a + 1, b - a - 1);
  const std::string_view version = line.substr(b + 1);
  if (!isToken(method)) return bad;
  if (version == "HTTP/1.1") head.minorVersion = 1;
  else if (version == "HTTP/1.0") head.minorVersion = 0;
  else return bad;
  // Only a path: an absolute address or "*" is not for this server.
  if (target.empty() || target.front() != '/') return bad;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return bad;
  head.method = std::string(method);
  const std::size_t q = target.find('?');
  head.path = percentDecode(target.substr(0, q), false);
  if (q != std::string_view::npos) {
    std::string_view query = target.substr(q + 1);
    const std::size_t hash = query.find('#');
    if (hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
      const std::size_t amp = query.find('&');
      const std::string_view part = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      if (part.empty()) continue;
      const std::size_t eq = part.find('=');
      head.params.emplace(percentDecode(part.substr(0, eq), true),
                          eq == std::string_view::npos ? std::string() : percentDecode(part.substr(eq + 1), true));
    }
  }
  std::size_t lines = 0;
  for (;;) {
    const Line got = nextLine(text, line);
    if (got == Line::BareLf) return bad;
    if (got == Line::End || line.empty()) break;
    if (++lines > kMaxHeaderLines) return std::unexpected(HeadRefusal{431, "HEADERS_TOO_LARGE"});
    const std::size_t colon = line.find(':');
    // A folded line (leading space) is obsolete and ambiguous: refused.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return bad;
    const std::string_view value = trimSpaces(line.substr(colon + 1));
    for (char c : value)
      if (!isValueByte(c)) return bad;
    head.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  // Only the empty line may follow the header lines.
  if (!text.empty()) return bad;
  return head;
}

}  // namespace norvane::http
