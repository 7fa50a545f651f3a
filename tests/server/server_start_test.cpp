// Starting and stopping the server: where it listens, the URL it hands to
// the window, and the session token each start draws.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

TEST(ServerStart, UrlNamesLoopbackThePortAndTheToken) {
  LiveServer s(sampleUi().tree());
  std::smatch m;
  const std::string url = s.url();
  ASSERT_TRUE(std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/\?t=([0-9a-f]{48}))")))
      << url;
  EXPECT_EQ(m[1].str(), std::to_string(s.port()));
  EXPECT_EQ(m[2].str(), s.token());
  EXPECT_GT(s.port(), 0);
  EXPECT_LT(s.port(), 65536);

  // The URL as handed out opens the interface and its token opens the API.
  EXPECT_EQ(s.anon("GET", "/?t=" + s.token()).status, 200);
  EXPECT_EQ(s.call("GET", "/api/notifications").status, 200);
}

// The listening socket as the kernel lists it: the local address must be
// 127.0.0.1, never the wildcard or another interface.
TEST(ServerStart, ListensOnLoopbackOnly) {
  LiveServer s;
  std::ifstream tcp("/proc/net/tcp");
  if (!tcp) GTEST_SKIP() << "/proc/net/tcp is not readable here";
  char portHex[8];
  std::snprintf(portHex, sizeof portHex, "%04X", static_cast<unsigned>(s.port()));
  std::vector<std::string> listening;
  std::string line;
  std::getline(tcp, line);  // column titles
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portHex)
      listening.push_back(local.substr(0, local.size() - 5));
  }
  EXPECT_EQ(listening, std::vector<std::string>{"0100007F"});

  std::ifstream tcp6("/proc/net/tcp6");
  while (tcp6 && std::getline(tcp6, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    EXPECT_FALSE(state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portHex)
        << "also listening on IPv6: " << local;
  }
}

TEST(ServerStart, EachServerDrawsItsOwnTokenAndPort) {
  LiveServer a, b, c;
  const std::set<std::string> tokens{a.token(), b.token(), c.token()};
  EXPECT_EQ(tokens.size(), 3u);
  const std::set<int> ports{a.port(), b.port(), c.port()};
  EXPECT_EQ(ports.size(), 3u);
  for (const std::string& t : tokens) EXPECT_TRUE(std::regex_match(t, std::regex("[0-9a-f]{48}"))) << t;

  // One server's token is no session on another.
  EXPECT_EQ(b.send("GET", "/api/notifications", "", a.token()).status, 401);
  EXPECT_EQ(a.send("GET", "/api/notifications", "", b.token()).status, 401);
  EXPECT_EQ(a.send("GET", "/api/notifications", "", a.token()).status, 200);
}

TEST(ServerStart, StopEndsServing) {
  LiveServer s;
  ASSERT_EQ(s.anon("GET", "/api/status").status, 200);
  s.server().Stop();
  const Reply after = s.anon("GET", "/api/status");
  EXPECT_EQ(after.status, -1) << after;
  s.server().Stop();  // a second stop is harmless
}

}  // namespace
}  // namespace norvane::apitest
