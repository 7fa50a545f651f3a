// The one piece that speaks HTTP to the cloud service: a JSON POST to
// base URL + "/api/software/" + action, with fixed headers and one time
// limit for the whole exchange. A clear-text address to another computer
// (sync/cloud_address.h) is refused, so nothing is ever sent to it. Safe
// from any thread; calls share nothing.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "json/codec.h"

namespace norvane::sync {

inline constexpr std::chrono::milliseconds kCloudTimeLimit = std::chrono::seconds(12);

class CloudClient {
 public:
  // baseURL without a trailing slash (in the program, the address Bootstrap
  // read once, app/cloud_url.h).
  CloudClient(std::string version, std::string baseURL,
              std::chrono::milliseconds limit = kCloudTimeLimit);

  // Sends body and returns the reply's JSON value. Fails without sending
  // anything when address() refuses the base URL; fails when the request
  // cannot be made, on a transport failure or the time limit, on any status
  // but exactly 200 (other 2xx included), and on a body that is not a JSON
  // object.
  Result<json::Value> post(const std::string& action, const json::Object& body,
                           std::stop_token cancel = {}) const;

  // What came back, for callers that must tell "no reply" from "a reply that
  // says no": status is 0 when nothing came back (the address refused, no
  // connection, TLS, the time limit; `error` says which), else the HTTP
  // status with the body's JSON value when it is an object (null otherwise).
  struct Exchange {
    int status = 0;
    std::string error;
    json::Value reply;
  };
  // maxReply: the largest body taken (platform::kMaxReplyBody by default).
  Exchange exchange(const std::string& action, const json::Object& body, std::stop_token cancel = {},
                    std::size_t maxReply = 0) const;

  // A new object with the device identity, keys in ascending order:
  // "appVersion", "deviceName", "fingerprint", "os".
  json::Object baseBody(const std::string& fingerprint) const;

  // The headers every request carries.
  std::string userAgent() const { return "NorvaneSoftware/" + version_ + " (Windows)"; }
  const std::string& baseURL() const { return baseURL_; }
  const std::string& version() const { return version_; }
  // Whether the base URL may carry the token: checkCloudAddress's answer.
  const Status& address() const { return address_; }

 private:
  std::string version_;
  std::string baseURL_;
  std::chrono::milliseconds limit_;
  Status address_;
};

// The computer's name, or empty.
std::string deviceName();
// The Windows product name from the registry, "Windows" when unreadable.
std::string osName();

}  // namespace norvane::sync
