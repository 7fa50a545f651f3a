// The cloud service's admission and its reading of addresses: what it
// lets through to the routes, and whose word it takes for a client's
// address.
#include "cloud/cloud_policy.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

namespace norvane::cloud {
namespace {

// Each row is one way to write an address and port. The host must be a numeric address, so
// localhost is refused. An IPv6 address needs its brackets, without which the colon before the
// port could not be told from the others, and an IPv4 address must not have them. Ports run from 0
// to 65535: 65536, a sign, a trailing letter or nothing after the colon are all refused.
TEST(ProgramPolicy, ReadsTheListenAddress) {
  const struct {
    const char* text;
    const char* address;  // null: refused
    int port;
    // The text put together again from the parsed parts. "[::1]:0" is held as the bare address ::1
    // and port 0, and the brackets must come back here.
    const char* hostPort;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080, "127.0.0.1:8080"},
      {"0.0.0.0:65535", "0.0.0.0", 65535, "0.0.0.0:65535"},
      {"[::1]:0", "::1", 0, "[::1]:0"},
      {"[::]:443", "::", 443, "[::]:443"},
      {"localhost:8080", nullptr, 0, ""},
      {"127.0.0.1", nullptr, 0, ""},
      {"127.0.0.1:", nullptr, 0, ""},
      {"127.0.0.1:65536", nullptr, 0, ""},
      {"127.0.0.1:80a", nullptr, 0, ""},
      {"127.0.0.1:-1", nullptr, 0, ""},
      {"::1:8080", nullptr, 0, ""},
      {"[127.0.0.1]:80", nullptr, 0, ""},
      {"[::1]8080", nullptr, 0, ""},
      {"", nullptr, 0, ""},
  };
  for (const auto& k : cases) {
    auto got = parseListenAddress(k.text);
    // A refused row's port and hostPort are not compared. The error must quote the text as it was
    // given, in single quotes. The ASSERT ends the whole test if parsing succeeded, because
    // error() is read next.
    if (!k.address) {
      ASSERT_FALSE(got) << k.text;
      EXPECT_NE(got.error().text.find(std::string("'") + k.text + "'"), std::string::npos) << got.error().text;
      continue;
    }
    ASSERT_TRUE(got) << k.text << ": " << got.error().text;
    EXPECT_EQ(got->address, k.address) << k.text;
    EXPECT_EQ(got->port, k.port) << k.text;
    EXPECT_EQ(got->hostPort(), k.hostPort) << k.text;
  }
}

// With no name set, the service answers to its own listen address and to localhost on the same
// port. Names that are set replace both defaults.
TEST(ProgramPolicy, TakesItsHostNamesOrDefaultsToTheListenAddress) {
  const ListenAddress listen{"127.0.0.1", 8080};
  EXPECT_EQ(parseHosts("", listen).value(), (std::vector<std::string>{"127.0.0.1:8080", "localhost:8080"}));
  // Entries left blank once the spaces are trimmed do not count, so a lone comma still gives the
  // defaults.
  EXPECT_EQ(parseHosts(" , ", listen).value(), (std::vector<std::string>{"127.0.0.1:8080", "localhost:8080"}));
  EXPECT_EQ(parseHosts("", ListenAddress{"::1", 9}).value(), (std::vector<std::string>{"[::1]:9", "localhost:9"}));
  // Names are trimmed, put in lower case and kept in their order. A port is kept where one is
  // written and never added: the first name stays without one although the service listens on
  // 8080.
  EXPECT_EQ(parseHosts("Cloud.Norvane-Software.dz, api.example.dz:8443,[::1]:8080", listen).value(),
            (std::vector<std::string>{"cloud.norvane-software.dz", "api.example.dz:8443", "[::1]:8080"}));
  // One bad entry fails the parse. Among these are a port with too many digits, brackets around
  // something that is no IPv6 address, a port without a host, and a name with bytes outside ASCII.
  for (const char* bad : {"a b", "x/y", "host:", "host:123456", "[zz]:80", "[::1", ":80", "h\xc3\xa9.dz"}) {
    auto got = parseHosts(bad, listen);
    ASSERT_FALSE(got) << bad;
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the setting's name.
    EXPECT_EQ(got.error().text.rfind("NORVANE_CLOUD_HOSTS: ", 0), 0u) << got.error().text;
  }
}

TEST(ProgramPolicy, TrustsOnlyTheProxiesItIsTold) {
  const struct {
    const char* setting;
    std::vector<const char*> trusted, untrusted;
  } cases[] = {
      {"", {"127.0.0.1", "127.255.0.9", "::1", "::ffff:127.0.0.1"}, {"10.0.0.1", "::2", "128.0.0.1", "", "x"}},
      {"10.0.0.0/8, fd00::/8", {"10.1.2.3", "fd12::1"}, {"127.0.0.1", "::1", "11.0.0.1", "fe00::1"}},
      {"192.168.1.7", {"192.168.1.7"}, {"192.168.1.8", "127.0.0.1"}},
      {"172.16.0.0/12", {"172.31.255.255", "172.16.0.0"}, {"172.32.0.0", "172.15.255.255"}},
      {"::ffff:10.0.0.0/104", {"10.9.9.9"}, {"11.0.0.0"}},
      {"0.0.0.0/0", {"8.8.8.8", "127.0.0.1"}, {"::1"}},
      {"none", {}, {"127.0.0.1", "::1"}},
  };
  for (const auto& k : cases) {
    auto ranges = parseTrustedProxies(k.setting);
    ASSERT_TRUE(ranges) << k.setting << ": " << ranges.error().text;
    const CloudPolicy policy({"h"}, *ranges);
    for (const char* a : k.trusted) EXPECT_TRUE(policy.trustedProxy(a)) << k.setting << ": " << a;
    for (const char* a : k.untrusted) EXPECT_FALSE(policy.trustedProxy(a)) << k.setting << ": " << a;
  }
  // A prefix may not exceed the family's width, 32 or 128 bits, and must be a number if the slash
  // is there. The word none is valid only alone.
  for (const char* bad : {"10.0.0.0/33", "::/129", "abc", "10.0.0.1/", "10.0.0.1/x", "none, 10.0.0.1", "localhost"}) {
    auto got = parseTrustedProxies(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().text.rfind("NORVANE_TRUSTED_PROXIES: ", 0), 0u) << got.error().text;
  }
}

// Fills in by hand the fields of a received request that the policy reads. The peer defaults to
// loopback, which the default proxy ranges trust, so a row must name another peer to be untrusted.
httplib::Request request(const std::string& method, const std::string& path, httplib::Headers headers,
                         const std::string& peer = "127.0.0.1") {
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = std::move(headers);
  req.remote_addr = peer;
  req.remote_port = 40000;
  return req;
}

// Each refused row breaks one rule and keeps the others, so its status shows which check caught
// it. A known path with the wrong method gives 405, an unknown path 404, and a method that is not
// known at all 400. An Origin header is refused even when it names the service's own host.
TEST(ProgramPolicy, AdmitsOnlyItsRoutesOnItsHostsWithoutABrowser) {
  const CloudPolicy policy({"cloud.example.dz", "127.0.0.1:8080"}, parseTrustedProxies("").value());
  const httplib::Headers host{{"Host", "cloud.example.dz"}};
  const struct {
    const char* name;
    httplib::Request req;
    int status;  // 0: admitted
    const char* message;
    // In bytes: 8u << 20 is 8388608 for sync, and 64u << 10 is 65536 for pair and export. The
    // health route admits no body, and refusals leave this at 0.
    std::size_t limit;
    // Follows the peer on admitted requests only; a refusal leaves it false even from loopback.
    bool trusted;
  } cases[] = {
      {"sync", request("POST", "/api/software/sync", host), 0, "PAYLOAD_TOO_LARGE", 8u << 20, true},
      {"pair", request("POST", "/api/software/pair", host), 0, "PAYLOAD_TOO_LARGE", 64u << 10, true},
      {"export", request("POST", "/api/software/export", host), 0, "PAYLOAD_TOO_LARGE", 64u << 10, true},
      {"healthz", request("GET", "/healthz", host), 0, "PAYLOAD_TOO_LARGE", 0, true},
      {"healthz by HEAD", request("HEAD", "/healthz", host), 0, "PAYLOAD_TOO_LARGE", 0, true},
      {"from elsewhere", request("POST", "/api/software/sync", host, "203.0.113.9"), 0, "PAYLOAD_TOO_LARGE",
       8u << 20, false},
      {"the other host, any case", request("POST", "/api/software/sync", {{"Host", "127.0.0.1:8080"}}), 0,
       "PAYLOAD_TOO_LARGE", 8u << 20, true},
      {"upper case", request("POST", "/api/software/sync", {{"Host", "CLOUD.Example.DZ"}}), 0,
       "PAYLOAD_TOO_LARGE", 8u << 20, true},
      {"another host", request("POST", "/api/software/sync", {{"Host", "evil.example"}}), 403, "FORBIDDEN_HOST", 0,
       false},
      {"a host with a port not listed", request("POST", "/api/software/sync", {{"Host", "cloud.example.dz:80"}}),
       403, "FORBIDDEN_HOST", 0, false},
      {"no host", request("POST", "/api/software/sync", {}), 403, "FORBIDDEN_HOST", 0, false},
      {"two hosts", request("POST", "/api/software/sync", {{"Host", "cloud.example.dz"}, {"Host", "cloud.example.dz"}}),
       403, "FORBIDDEN_HOST", 0, false},
      {"a browser's page", request("POST", "/api/software/pair", {{"Host", "cloud.example.dz"},
                                                                   {"Origin", "https://cloud.example.dz"}}),
       403, "FORBIDDEN_ORIGIN", 0, false},
      {"an opaque origin", request("POST", "/api/software/export", {{"Host", "cloud.example.dz"}, {"Origin", "null"}}),
       403, "FORBIDDEN_ORIGIN", 0, false},
      {"an unknown method", request("BREW", "/api/software/sync", host), 400, "BAD_REQUEST", 0, false},
      {"a GET of sync", request("GET", "/api/software/sync", host), 405, "METHOD_NOT_ALLOWED", 0, false},
      {"a POST of healthz", request("POST", "/healthz", host), 405, "METHOD_NOT_ALLOWED", 0, false},
      {"an unknown route", request("POST", "/api/software/other", host), 404, "NOT_FOUND", 0, false},
      {"the desktop's route", request("GET", "/api/status", host), 404, "NOT_FOUND", 0, false},
      {"a longer path", request("POST", "/api/software/sync/", host), 404, "NOT_FOUND", 0, false},
  };
  for (const auto& k : cases) {
    const http::Admission a = policy.admit(k.req);
    EXPECT_EQ(a.status, k.status) << k.name;
    EXPECT_EQ(a.message, k.message) << k.name;
    EXPECT_EQ(a.bodyLimit, k.limit) << k.name;
    EXPECT_EQ(a.trusted, k.trusted) << k.name;
  }
}

// The header counts only when the peer is trusted, and then only its last entry, since a client
// can write whatever it likes in the earlier ones. Several headers read as one list. The result is
// in normal form, so 2001:db8:0:0::1 becomes 2001:db8::1 and one client has one spelling. A last
// entry that is no address falls back to the peer, while an empty one is skipped for the entry
// before it.
TEST(ProgramPolicy, TakesTheForwardedAddressOnlyFromATrustedProxy) {
  const CloudPolicy policy({"h"}, parseTrustedProxies("").value());
  const struct {
    const char* name;
    const char* peer;
    httplib::Headers headers;
    const char* address;
  } cases[] = {
      {"a direct client", "203.0.113.9", {}, "203.0.113.9"},
      {"a direct client's own say", "203.0.113.9", {{"X-Forwarded-For", "198.51.100.1"}}, "203.0.113.9"},
      {"the proxy, alone", "127.0.0.1", {}, "127.0.0.1"},
      {"the proxy's last hop", "127.0.0.1", {{"X-Forwarded-For", "10.9.9.9, 198.51.100.7"}}, "198.51.100.7"},
      {"the last of several headers", "127.0.0.1",
       {{"X-Forwarded-For", "10.9.9.9"}, {"X-Forwarded-For", "198.51.100.7,192.0.2.4"}}, "192.0.2.4"},
      {"an IPv6 client in its short form", "::1", {{"X-Forwarded-For", "2001:db8:0:0::1"}}, "2001:db8::1"},
      {"a mapped peer", "::ffff:127.0.0.1", {{"X-Forwarded-For", "192.0.2.4"}}, "192.0.2.4"},
      {"a last hop that is no address", "127.0.0.1", {{"X-Forwarded-For", "192.0.2.4, unknown"}}, "127.0.0.1"},
      {"an empty last hop", "127.0.0.1", {{"X-Forwarded-For", "192.0.2.4, "}}, "192.0.2.4"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(policy.clientAddress(request("POST", "/api/software/pair", k.headers, k.peer)), k.address) << k.name;
  }
}

// A refusal needs no policy object. It has the same JSON form as the routes' own errors, newline
// included, and no-store keeps caches from replaying it to a later request.
TEST(ProgramPolicy, RefusesInTheServicesOwnShape) {
  httplib::Response res;
  CloudPolicy::refuse(res, 413, "PAYLOAD_TOO_LARGE");
  EXPECT_EQ(res.status, 413);
  EXPECT_EQ(res.body, "{\"ok\":false,\"error\":\"PAYLOAD_TOO_LARGE\"}\n");
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(res.get_header_value("Cache-Control"), "no-store");
}

}  // namespace
}  // namespace norvane::cloud
