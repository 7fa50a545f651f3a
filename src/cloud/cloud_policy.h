// What the cloud service admits, judged on a request's head before its
// body is read (http/http_front.h), and whom it takes a client's address
// from. The service faces its reverse proxy, which ends TLS and buffers
// slow clients; the desktop program is its only client and is no browser.
//
// In this order:
// - Host must be one of the service's names (NORVANE_CLOUD_HOSTS), else
//   403 FORBIDDEN_HOST;
// - a request to /api/software/ carrying an Origin (a browser page) gets
//   403 FORBIDDEN_ORIGIN;
// - an unknown method 400 BAD_REQUEST, an unknown path 404 NOT_FOUND, a
//   known path with another method 405 METHOD_NOT_ALLOWED;
// - bodies: 8 MiB on /api/software/sync, 64 KiB on pair and export, none
//   on /healthz (else 413 PAYLOAD_TOO_LARGE).
// Requests from a trusted proxy are trusted by the front (never closed to
// make room). Refusals are {"ok":false,"error":CODE}.
//
// Immutable once made: safe from every connection thread.
#pragma once

#include <httplib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cloud/service.h"
#include "http/http_front.h"

namespace norvane::cloud {

inline constexpr std::size_t kSyncBodyLimit = kMaxBodyBytes;  // 8 MiB
inline constexpr std::size_t kSmallBodyLimit = 64 * 1024;

// A proxy holds many connections to the service; every one of them is
// there for a client's request.
inline constexpr http::Capacity kCloudCapacity{256, 64, 64};

// Where the service listens: a numeric IPv4 or IPv6 address and a port.
struct ListenAddress {
  std::string address;  // without brackets
  int port = 0;
  // "127.0.0.1:8080", "[::1]:8080": as a Host header names it.
  std::string hostPort() const;
};

// "ADDR:PORT" with an IPv4 address or "[IPv6]:PORT", the port 0 to 65535
// (0: the system picks). Error: a short reason naming the text.
Result<ListenAddress> parseListenAddress(std::string_view text);

// An IPv4 or IPv6 range: the address and how many leading bits count.
struct AddressRange {
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
  bool v4 = true;
  int prefix = 32;
};

// The host names accepted in Host, lower-cased, from NORVANE_CLOUD_HOSTS's
// text (comma-separated, each a name or name:port, blanks around ignored).
// Empty text: the listen address and localhost:PORT. Error: an entry that
// is not a host name.
Result<std::vector<std::string>> parseHosts(std::string_view text, const ListenAddress& listen);

// The proxies whose X-Forwarded-For is believed, from
// NORVANE_TRUSTED_PROXIES's text (comma-separated addresses or CIDR
// ranges, "none" for no proxy). Empty text: the loopback addresses,
// 127.0.0.0/8 and ::1. Error: an entry that is not an address or range.
Result<std::vector<AddressRange>> parseTrustedProxies(std::string_view text);

// An address's canonical text ("::1" for "0:0::1", an IPv4-mapped IPv6
// address as IPv4), or empty when text is not a numeric address.
std::string canonicalAddress(std::string_view text);

class CloudPolicy {
 public:
  CloudPolicy(std::vector<std::string> hosts, std::vector<AddressRange> trustedProxies);

  // The front's admission callback.
  http::Admission admit(const httplib::Request& req) const;

  // The address the per-address limits count: the socket's peer, or, when
  // the peer is a trusted proxy, the last address of X-Forwarded-For (the
  // one that proxy added; every earlier one is the client's say). An
  // X-Forwarded-For from anyone else is never read.
  std::string clientAddress(const httplib::Request& req) const;

  // Whether address (numeric text) is in a trusted proxy's range.
  bool trustedProxy(std::string_view address) const;

  // The front's refusal callback: {"ok":false,"error":code} with status.
  static void refuse(httplib::Response& res, int status, const std::string& code);

 private:
  std::vector<std::string> hosts_;
  std::vector<AddressRange> proxies_;
};

}  // namespace norvane::cloud
