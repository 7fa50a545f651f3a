/*
 * Cuts a URL at "://" and then at the first "/", "?" or "#", checks the pieces and fills a
 * UrlTarget, or answers with an error quoting the URL or its scheme. The path is kept as written,
 * with nothing percent-decoded. timedOut stands apart and only words an error.
 */
#include "platform/url_target.h"

#include <algorithm>
#include <cctype>

namespace norvane::platform {

Result<UrlTarget> parseTarget(const std::string& url) {
  auto bad = [&] { return err("invalid URL \"" + url + "\""); };
  // A space or control byte would let the URL write its own request lines.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return bad();
  const std::size_t sep = url.find("://");
  if (sep == std::string::npos) return bad();
  std::string scheme = url.substr(0, sep);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  UrlTarget t;
  if (scheme == "https") t.https = true;
  else if (scheme != "http") return err("unsupported URL scheme \"" + scheme + "\"");

  const std::size_t start = sep + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  if (authority.find('@') != std::string::npos) return bad();
  std::string portText;
  // Brackets are tried first because an IPv6 address has colons of its own: "[::1]:8080" gives
  // host "::1" and port text "8080".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return bad();
    t.host = authority.substr(1, close - 1);
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return bad();
      portText = rest.substr(1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    t.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (t.host.empty()) return bad();
  t.port = t.https ? 443 : 80;
  // "host:" leaves this empty and keeps the scheme's default port. At most five digits means stoi
  // cannot overflow; 99999 gets that far and fails the range check.
  if (!portText.empty()) {
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(),
                                            [](unsigned char c) { return std::isdigit(c); }))
      return bad();
    t.port = std::stoi(portText);
    if (t.port < 1 || t.port > 65535) return bad();
  }
  std::string path = url.substr(end);
  if (const std::size_t hash = path.find('#'); hash != std::string::npos) path.erase(hash);
  if (path.empty() || path.front() == '?') path = "/" + path;
  t.path = path;
  return t;
}

std::unexpected<Error> timedOut(std::chrono::milliseconds limit) {
  // 1500 stays in milliseconds, since the division would cut it to 1 s.
  const std::string text = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                      : std::to_string(limit.count()) + " ms";
  return err("request timed out after " + text);
}

}  // namespace norvane::platform
