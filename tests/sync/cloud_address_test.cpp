#include "sync/cloud_address.h"

#include <gtest/gtest.h>

namespace norvane::sync {
namespace {

TEST(CloudAddress, ClearTextOnlyToThisComputer) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://cloud.norvane-software.dz", true},
      {"https://203.0.113.7:8443/base", true},
      {"HTTPS://Cloud.Example", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1", true},
      {"http://127.255.255.254/x", true},
      {"http://127.10.0.1:1", true},
      {"http://localhost:5000", true},
      {"HTTP://LocalHost", true},
      {"http://[::1]:8080/api", true},
      {"http://[0:0:0:0:0:0:0:1]", true},
      {"http://[::0:0001]", true},
      {"http://cloud.norvane-software.dz", false},
      {"HTTP://cloud.norvane-software.dz", false},
      {"http://203.0.113.7", false},
      {"http://10.0.0.1:8080", false},
      {"http://128.0.0.1", false},
      {"http://0.0.0.0", false},
      {"http://127.0.0.1.attacker.example", false},
      {"http://localhost.attacker.example", false},
      {"http://attacker.localhost", false},
      {"http://localhost.", false},
      {"http://127.1", false},             // shorthand: read by the resolver, not by us
      {"http://0177.0.0.1", false},        // octal to the resolver
      {"http://127.0.0.01", false},
      {"http://127.0.0.256", false},
      {"http://127.0.0.1.", false},
      {"http://[::]", false},
      {"http://[::2]", false},
      {"http://[1::1]", false},
      {"http://[::1:0]", false},
      {"http://[::ffff:127.0.0.1]", false},
      {"http://[::1%25lo]", false},
      {"http://[:::1]", false},
      {"http://[::1::]", false},
      // not usable URLs: the client refuses them itself, before any request
      {"", true},
      {"cloud.example", true},
  };
  for (const Case& c : cases) {
    const Status st = checkCloudAddress(c.url);
    EXPECT_EQ(bool(st), c.allowed) << c.url;
    if (!st) {
      EXPECT_EQ(st.error().text, kClearTextRefused) << c.url;
    }
  }
}

}  // namespace
}  // namespace norvane::sync
