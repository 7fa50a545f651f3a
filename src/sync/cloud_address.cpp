/*
 * Decides whether a base URL may carry the access token in clear text. checkCloudAddress parses
 * the URL and, for plain http, hands the host to isLoopbackHost, which compares it with one name
 * and then tries the IPv4 and IPv6 readers. Those judge the text alone, with no name lookup, so a
 * spelling they do not recognise counts as another computer.
 */
#include "sync/cloud_address.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/url_target.h"

namespace norvane::sync {
namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool allHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and empty input gives one empty part, which the
// callers refuse themselves. The views point into s and must not outlive its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = s.find(sep, at);
    parts.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

// Strict on purpose: the resolver reads shorthand ("127.1") and leading
// zeros (octal) its own way, so only the plain form counts.
bool isLoopbackIPv4(std::string_view host) {
  const auto parts = split(host, '.');
  if (parts.size() != 4) return false;
  for (std::string_view p : parts) {
    if (!allDigits(p) || p.size() > 3 || (p.size() > 1 && p.front() == '0')) return false;
    // At most three digits reach std::stoi, so it can neither throw nor overflow; 256 to 999 are
    // what is left to refuse.
    if (std::stoi(std::string(p)) > 255) return false;
  }
  return parts[0] == "127";
}

// Eight groups that read 0:0:0:0:0:0:0:1, with at most one "::" standing
// for a run of zero groups.
bool isLoopbackIPv6(std::string_view host) {
  const std::size_t gap = host.find("::");
  if (gap != std::string_view::npos && host.find("::", gap + 1) != std::string_view::npos) return false;
  std::vector<std::string_view> groups;
  auto add = [&](std::string_view side) {
    if (side.empty()) return true;
    for (std::string_view g : split(side, ':')) {
      if (g.empty() || g.size() > 4 || !allHex(g)) return false;
      groups.push_back(g);
    }
    return true;
  };
  std::size_t written;
  if (gap == std::string_view::npos) {
    if (!add(host)) return false;
    written = groups.size();
    if (written != 8) return false;
  } else {
    if (!add(host.substr(0, gap))) return false;
    const std::size_t before = groups.size();
    if (!add(host.substr(gap + 2))) return false;
    written = groups.size();
    // The gap stands for at least one zero group, and "x::" ends in one.
    if (written > 7 || written == before) return false;
  }
  const auto isZero = [](std::string_view g) { return std::all_of(g.begin(), g.end(), [](char c) { return c == '0'; }); };
  for (std::size_t i = 0; i + 1 < written; ++i)
    if (!isZero(groups[i])) return false;
  // The counts checked above leave at least one group, so back() is valid. "0001" loses its zeros
  // and matches, "10" does not. isZero goes first because on all zeros find_first_not_of gives
  // npos and substr would throw.
  const std::string_view last = groups.back();
  return !isZero(last) && last.substr(last.find_first_not_of('0')) == "1";
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "localhost" || isLoopbackIPv4(lower) || isLoopbackIPv6(lower);
}

Status checkCloudAddress(const std::string& baseURL) {
  auto target = platform::parseTarget(baseURL);
  if (!target || target->https || isLoopbackHost(target->host)) return {};
  return err(kClearTextRefused);
}

}  // namespace norvane::sync
