// The HTTP client the program uses to reach the cloud service: one POST per
// call, with one time limit for the whole exchange. On Linux it runs on
// cpp-httplib with OpenSSL; on Windows on WinHTTP, whose request handle
// can be closed from another thread to end a request, so the same contract
// holds there. Safe from any thread; calls share no state.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace norvane::platform {

struct HttpReply {
  int status = 0;
  std::string body;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Replies larger than this are refused rather than held in memory: the
// cloud answers a few hundred bytes.
inline constexpr std::size_t kMaxReplyBody = 1024 * 1024;

// POSTs body to url ("http://" or "https://" with host, optional port and
// path) with exactly the given headers (the library adds Host, Accept and
// Content-Length). For https the server's certificate and name are checked
// against the system's trusted authorities (on Linux, those SSL_CERT_FILE
// and SSL_CERT_DIR name instead when set, as for any OpenSSL program).
//
// The whole exchange (name lookup, connection, TLS handshake, sending,
// reply headers and body) ends within overallLimit, or the call fails; it
// also fails soon after cancel is requested. Any status is a reply;
// redirects are not followed. Errors: a URL that cannot be used, a
// transport or TLS failure, the limit, a reply body over maxReply
// (kMaxReplyBody when 0; the export of a shop's records takes more).
Result<HttpReply> postJson(const std::string& url, const std::string& body,
                           const HttpHeaders& headers, std::chrono::milliseconds overallLimit,
                           std::stop_token cancel = {}, std::size_t maxReply = 0);

}  // namespace norvane::platform
