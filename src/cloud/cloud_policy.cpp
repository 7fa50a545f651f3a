/*
 * Parses the service's address settings and judges requests against them. The parse functions turn
 * text into host names and address ranges, which a CloudPolicy then holds unchanged. Peers,
 * forwarded addresses and configured ranges all pass through addressBytes, which gives an IPv4
 * address one form however it was written, so they can be compared byte by byte. admit works on
 * the request's head alone, and clientAddress reads forwarded addresses only after the peer has
 * matched a proxy range.
 */
#include "cloud/cloud_policy.h"

// inet_pton and inet_ntop only read and write text: no system call.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "http/http_reply.h"
#include "json/codec.h"

namespace norvane::cloud {
namespace {

constexpr char kSoftwarePrefix[] = "/api/software/";

// One admitted path with its method and largest body. Paths are compared whole, so a trailing
// slash makes a different, unknown path.
struct Route {
  const char* path;
  const char* method;  // GET also admits HEAD
  std::size_t bodyLimit;
};

constexpr Route kRoutes[] = {
    {"/api/software/pair", "POST", kSmallBodyLimit},
    {"/api/software/sync", "POST", kSyncBodyLimit},
    {"/api/software/export", "POST", kSmallBodyLimit},
    {"/healthz", "GET", 0},
};

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The comma-separated parts of text, trimmed, empty ones left out.
std::vector<std::string_view> parts(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a, ,b" gives "a" and "b".
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = trim(text.substr(0, comma));
    if (!part.empty()) out.push_back(part);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

// Separates a method that is not recognised at all (400) from one that is merely wrong for the
// path (405).
bool knownMethod(const std::string& m) {
  for (const char* k : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (m == k) return true;
  return false;
}

// The bytes of a numeric address; false when text is none.
bool addressBytes(std::string_view text, AddressRange& out) {
  const std::string s(text);
  // Clears what the caller had there, so the twelve bytes an IPv4 address leaves unused are zero.
  out = AddressRange{};
  if (::inet_pton(AF_INET, s.c_str(), out.bytes.data()) == 1) {
    out.v4 = true;
    out.prefix = 32;
    return true;
  }
  if (::inet_pton(AF_INET6, s.c_str(), out.bytes.data()) == 1) {
    static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(out.bytes.data(), kMapped, 12) == 0) {
      std::memmove(out.bytes.data(), out.bytes.data() + 12, 4);
      std::fill(out.bytes.begin() + 4, out.bytes.end(), 0);
      out.v4 = true;
      out.prefix = 32;
      return true;
    }
    out.v4 = false;
    out.prefix = 128;
    return true;
  }
  return false;
}

bool inRange(const AddressRange& range, const AddressRange& a) {
  if (range.v4 != a.v4) return false;
  const int whole = range.prefix / 8, rest = range.prefix % 8;
  if (std::memcmp(range.bytes.data(), a.bytes.data(), static_cast<std::size_t>(whole)) != 0) return false;
  // Has to return here: with a prefix of 128, whole is 16, one past the end of bytes.
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (range.bytes[static_cast<std::size_t>(whole)] & mask) == (a.bytes[static_cast<std::size_t>(whole)] & mask);
}

// A host name as Host carries it: letters, digits, '.', '-', an optional
// ":PORT", or a bracketed IPv6 address.
bool hostName(std::string_view h) {
  if (h.empty()) return false;
  std::string_view name = h;
  if (h.front() == '[') {
    const std::size_t close = h.find(']');
    if (close == std::string_view::npos) return false;
    AddressRange a;
    // An IPv4-mapped address in brackets is refused too, since addressBytes reports it as IPv4.
    if (!addressBytes(h.substr(1, close - 1), a) || a.v4) return false;
    name = {};
    h.remove_prefix(close + 1);
    if (h.empty()) return true;
    if (h.front() != ':') return false;
  } else {
    const std::size_t colon = h.find(':');
    name = h.substr(0, colon);
    h = colon == std::string_view::npos ? std::string_view() : h.substr(colon);
    if (name.empty()) return false;
  }
  // Upper-case letters fail here, so the caller lower-cases the name first. After a bracketed
  // address name is empty and the loop does nothing.
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  if (h.empty()) return true;
  h.remove_prefix(1);  // ':'
  if (h.empty() || h.size() > 5) return false;
  for (char c : h)
    if (c < '0' || c > '9') return false;
  return true;
}

void cloudHeaders(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
}

}  // namespace

std::string ListenAddress::hostPort() const {
  // Only an IPv6 address contains a colon; the brackets keep its colons apart from the port's.
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

Result<ListenAddress> parseListenAddress(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return err(quoted + " is not ADDR:PORT");
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon splits off the port, so "::1:8080" gives the host "::1", which the bracket
    // check below then refuses.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return err(quoted + " is not ADDR:PORT");
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  AddressRange bytes;
  const bool bracketed = !text.empty() && text.front() == '[';
  if (!addressBytes(host, bytes) || bytes.v4 == bracketed || (bytes.v4 && host.find(':') != std::string_view::npos))
    return err(quoted + " is not ADDR:PORT with a numeric address (IPv6 in brackets)");
  // At most five digits keeps n at 99999 or less, so the sum below cannot overflow.
  if (port.empty() || port.size() > 5) return err(quoted + ": the port must be 0 to 65535");
  int n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return err(quoted + ": the port must be 0 to 65535");
    n = n * 10 + (c - '0');
  }
  if (n > 65535) return err(quoted + ": the port must be 0 to 65535");
  return ListenAddress{std::string(host), n};
}

Result<std::vector<std::string>> parseHosts(std::string_view text, const ListenAddress& listen) {
  std::vector<std::string> hosts;
  for (std::string_view part : parts(text)) {
    std::string host = lowerAscii(part);
    if (!hostName(host)) return err("NORVANE_CLOUD_HOSTS: '" + std::string(part) + "' is not a host name");
    hosts.push_back(std::move(host));
  }
  // Text of nothing but commas and blanks counts as empty too. Both defaults carry the port, and
  // admit compares Host whole, so a Host without the port does not match them.
  if (hosts.empty()) {
    hosts.push_back(lowerAscii(listen.hostPort()));
    hosts.push_back("localhost:" + std::to_string(listen.port));
  }
  return hosts;
}

Result<std::vector<AddressRange>> parseTrustedProxies(std::string_view text) {
  std::vector<AddressRange> ranges;
  const std::vector<std::string_view> entries = parts(text);
  if (entries.empty()) {
    AddressRange v4, v6;
    addressBytes("127.0.0.0", v4);
    v4.prefix = 8;
    // ::1 keeps the prefix of 128 that addressBytes set, so it matches that one address.
    addressBytes("::1", v6);
    return std::vector<AddressRange>{v4, v6};
  }
  // "none" counts only when it stands alone; beside other entries it is refused as a bad address.
  if (entries.size() == 1 && lowerAscii(entries[0]) == "none") return ranges;
  for (std::string_view entry : entries) {
    const auto bad = err("NORVANE_TRUSTED_PROXIES: '" + std::string(entry) + "' is not an address or ADDRESS/BITS");
    const std::size_t slash = entry.find('/');
    AddressRange range;
    if (!addressBytes(entry.substr(0, slash), range)) return bad;
    if (slash != std::string_view::npos) {
      const std::string_view bits = entry.substr(slash + 1);
      if (bits.empty() || bits.size() > 3) return bad;
      int n = 0;
      for (char c : bits) {
        if (c < '0' || c > '9') return bad;
        n = n * 10 + (c - '0');
      }
      // A mapped IPv4 range was written in IPv6 bits.
      const bool mapped = range.v4 && entry.substr(0, slash).find(':') != std::string_view::npos;
      if (mapped) n -= 96;
      if (n < 0 || n > (range.v4 ? 32 : 128)) return bad;
      range.prefix = n;
    }
    // An entry without a slash keeps the full prefix, 32 or 128, and so names a single address.
    ranges.push_back(range);
  }
  return ranges;
}

std::string canonicalAddress(std::string_view text) {
  AddressRange a;
  if (!addressBytes(trim(text), a)) return {};
  char out[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(a.v4 ? AF_INET : AF_INET6, a.bytes.data(), out, sizeof out);
  return out;
}

CloudPolicy::CloudPolicy(std::vector<std::string> hosts, std::vector<AddressRange> trustedProxies)
    : hosts_(std::move(hosts)), proxies_(std::move(trustedProxies)) {}

bool CloudPolicy::trustedProxy(std::string_view address) const {
  AddressRange a;
  if (!addressBytes(address, a)) return false;
  return std::any_of(proxies_.begin(), proxies_.end(), [&](const AddressRange& r) { return inRange(r, a); });
}

std::string CloudPolicy::clientAddress(const httplib::Request& req) const {
  const std::string peer = canonicalAddress(req.remote_addr);
  // A peer that is not a numeric address is empty here, matches no range and is returned empty.
  if (!trustedProxy(peer)) return peer;
  // Every copy in order, as one list: the last entry is the trusted proxy's.
  std::string forwarded;
  // The comma put before each copy leaves an empty first part, which parts drops.
  const auto range = req.headers.equal_range("X-Forwarded-For");
  for (auto it = range.first; it != range.second; ++it) forwarded += "," + it->second;
  const std::vector<std::string_view> hops = parts(forwarded);
  if (hops.empty()) return peer;
  const std::string last = canonicalAddress(hops.back());
  return last.empty() ? peer : last;
}

http::Admission CloudPolicy::admit(const httplib::Request& req) const {
  const std::string host = lowerAscii(req.get_header_value("Host"));
  // Exactly one Host is required, as get_header_value returns just one of several copies.
  if (req.get_header_value_count("Host") != 1 || std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end())
    return {403, "FORBIDDEN_HOST"};
  // rfind with position 0 tests for the prefix at the start of the path only.
  if (req.path.rfind(kSoftwarePrefix, 0) == 0 && req.has_header("Origin")) return {403, "FORBIDDEN_ORIGIN"};
  if (!knownMethod(req.method)) return {400, "BAD_REQUEST"};
  for (const Route& r : kRoutes) {
    if (req.path != r.path) continue;
    const bool method = req.method == r.method || (req.method == "HEAD" && std::strcmp(r.method, "GET") == 0);
    if (!method) return {405, "METHOD_NOT_ALLOWED"};
    // Status 0 admits the request; the code beside it is the refusal for a body over the route's
    // limit.
    return {0, "PAYLOAD_TOO_LARGE", r.bodyLimit, trustedProxy(canonicalAddress(req.remote_addr))};
  }
  return {404, "NOT_FOUND"};
}

void CloudPolicy::refuse(httplib::Response& res, int status, const std::string& code) {
  cloudHeaders(res);
  http::writeJSON(res, status, json::Object{{"ok", false}, {"error", code}});
}

}  // namespace norvane::cloud
