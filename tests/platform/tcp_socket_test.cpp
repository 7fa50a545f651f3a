// The listener on the address it is given, and what it says of its peers.
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <string>

#include "support/loopback.h"

namespace norvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(TcpSocket, ListensOnTheGivenAddressAndTellsWhoConnected) {
  for (const char* address : {"127.0.0.1", "0.0.0.0"}) {
    auto listener = TcpListener::open(address, 0);
    ASSERT_TRUE(listener) << address << ": " << listener.error().text;
    const int port = (*listener)->port();
    ASSERT_GT(port, 0) << address;
    testing::LoopbackClient client(port);
    ASSERT_TRUE(client.connected()) << address;
    std::unique_ptr<TcpConnection> conn = (*listener)->accept(10s);
    ASSERT_NE(conn, nullptr) << address;
    EXPECT_EQ(conn->peerAddress(), "127.0.0.1") << address;
    EXPECT_GT(conn->peerPort(), 0) << address;
    EXPECT_NE(conn->peerPort(), port) << address;
    ASSERT_TRUE(client.send("ping"));
    char got[8] = {};
    EXPECT_EQ(conn->receive(got, sizeof got, 10s), 4) << address;
    EXPECT_EQ(std::string(got), "ping") << address;
    ASSERT_TRUE(conn->sendAll("pong", 10s));
    EXPECT_EQ(client.readUntil([](const std::string& b) { return b.size() >= 4; }), "pong") << address;
  }
}

TEST(TcpSocket, RefusesAnAddressOrPortItCannotOpen) {
  auto taken = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(taken) << taken.error().text;
  const int inUse = (*taken)->port();
  const struct {
    const char* name;
    std::string address;
    int port;
  } cases[] = {
      {"a host name", "localhost", 0},
      {"empty", "", 0},
      {"with its port", "127.0.0.1:8080", 0},
      {"in brackets", "[::1]", 0},
      {"not an address", "300.1.2.3", 0},
      {"a negative port", "127.0.0.1", -1},
      {"a port beyond 65535", "127.0.0.1", 65536},
      {"a port in use", "127.0.0.1", inUse},
  };
  for (const auto& k : cases) {
    auto opened = TcpListener::open(k.address, k.port);
    ASSERT_FALSE(opened) << k.name;
    EXPECT_FALSE(opened.error().text.empty()) << k.name;
  }
}

}  // namespace
}  // namespace norvane::platform
