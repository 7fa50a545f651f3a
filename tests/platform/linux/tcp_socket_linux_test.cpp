// The listener as a service on a Linux server uses it: IPv6, and a fixed
// port opened again right after a restart.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/tcp_socket.h"

namespace norvane::platform {
namespace {

using namespace std::chrono_literals;

// A connected socket to address:port (either family), or -1.
int connectTo(const std::string& address, int port) {
  sockaddr_storage addr{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    size = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), size) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

TEST(TcpSocketLinux, ListensOnIpv6AndReadsMappedPeersAsIpv4) {
  const struct {
    const char* listen;
    const char* from;
    const char* peer;
  } cases[] = {
      {"::1", "::1", "::1"},
      {"::", "::1", "::1"},
      {"::", "127.0.0.1", "127.0.0.1"},  // not "::ffff:127.0.0.1"
  };
  for (const auto& k : cases) {
    auto listener = TcpListener::open(k.listen, 0);
    ASSERT_TRUE(listener) << k.listen << ": " << listener.error().text;
    const int fd = connectTo(k.from, (*listener)->port());
    ASSERT_GE(fd, 0) << k.listen << " from " << k.from;
    auto conn = (*listener)->accept(10s);
    ASSERT_NE(conn, nullptr) << k.listen << " from " << k.from;
    EXPECT_EQ(conn->peerAddress(), k.peer) << k.listen << " from " << k.from;
    ::close(fd);
  }
}

// A service stopped and started again on its fixed port while the
// connections it closed are still in TIME_WAIT.
TEST(TcpSocketLinux, AFixedPortOpensAgainRightAfterItsConnectionsClose) {
  int port = 0;
  {
    auto any = TcpListener::open("127.0.0.1", 0);
    ASSERT_TRUE(any) << any.error().text;
    port = (*any)->port();
  }
  for (int run = 0; run < 2; ++run) {
    auto listener = TcpListener::open("127.0.0.1", port);
    ASSERT_TRUE(listener) << "run " << run << ": " << listener.error().text;
    const int fd = connectTo("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    auto conn = (*listener)->accept(10s);
    ASSERT_NE(conn, nullptr);
    // The server's side closes first, so its side waits in TIME_WAIT.
    conn->shutdown();
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
    conn.reset();
    ::close(fd);
  }
}

}  // namespace
}  // namespace norvane::platform
