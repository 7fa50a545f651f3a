// Splitting a cloud address into what a connection needs. Both systems'
// clients take URLs through it, so they accept and refuse the same ones,
// and word the end of their time limit alike.
#pragma once

#include <chrono>
#include <string>

#include "platform/https_client.h"

namespace norvane::platform {

struct UrlTarget {
  bool https = false;
  std::string host;  // without brackets
  int port = 0;
  std::string path;  // "/..." with any query, without the fragment
};

// "http://" or "https://" (any letter case), a host (an IPv6 address in
// brackets), an optional port 1–65535, then the path. User names, spaces
// and control bytes are refused.
Result<UrlTarget> parseTarget(const std::string& url);

// "request timed out after 10 s" (or "… 2500 ms").
std::unexpected<Error> timedOut(std::chrono::milliseconds limit);

}  // namespace norvane::platform
