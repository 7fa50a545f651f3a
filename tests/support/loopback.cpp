/*
 * Exchanges raw bytes over TCP with a server on 127.0.0.1. The preprocessor block gives winsock
 * and POSIX sockets one set of names, so the code below it is nearly the same for both. One
 * function does a whole exchange and closes its socket, while the class keeps a connection open
 * across steps and gathers what it receives in one buffer. Failures show as false or as empty or
 * partial text, not as exceptions.
 */
#include "support/loopback.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace norvane::testing {
namespace {

#if defined(_WIN32)
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
void closeSocket(Socket s) { ::closesocket(s); }
void setTimeouts(Socket s) {
  const DWORD ms = 5000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
// The library's own start-up of winsock may not have run yet.
struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;
void closeSocket(Socket s) { ::close(s); }
void setTimeouts(Socket s) {
  timeval tv{5, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
// Empty, so that the static WinsockUser in the functions below compiles here too without doing
// anything.
struct WinsockUser {};
// The server closes a refused connection while its client may still be
// writing: the tests' clients must see a failed write, not end the run.
const bool kBrokenPipesIgnored = (::signal(SIGPIPE, SIG_IGN), true);
#endif

}  // namespace

std::string exchangeOnLoopback(int port, const std::string& request,
                               const std::function<bool(const std::string&)>& complete) {
  // Being a function-local static, it starts winsock once, at the first call and before the first
  // socket is made.
  [[maybe_unused]] static WinsockUser winsock;
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) return {};
  setTimeouts(s);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::size_t sent = 0;
    while (sent < request.size()) {
      const auto n = ::send(s, request.data() + sent, static_cast<int>(request.size() - sent), kSendFlags);
      // A failed or timed-out write ends only the sending. The reads below still run, because a
      // server that refuses a request early may already have answered.
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buf[4096];
    for (;;) {
      const auto n = ::recv(s, buf, sizeof buf, 0);
      // Zero is the peer's close and a negative value an error or the timeout; either way the
      // bytes gathered so far are returned.
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      if (complete(got)) break;
    }
  }
  closeSocket(s);
  return got;
}

namespace {

// Returns an open socket that the caller must close, or kNoSocket. It sets no timeouts: readUntil
// sets the one for reading at each call.
Socket connectTo(int port) {
  [[maybe_unused]] static WinsockUser winsock;
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) return s;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closeSocket(s);
    return kNoSocket;
  }
  return s;
}

void setReadTimeout(Socket s, int seconds) {
#if defined(_WIN32)
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
  timeval tv{seconds, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
#endif
}

}  // namespace

// A failed connect is stored as kNoSocket converted to an unsigned integer. Casting it back gives
// kNoSocket again, which is what connected() compares with.
LoopbackClient::LoopbackClient(int port) : socket_(static_cast<std::uintptr_t>(connectTo(port))) {}

LoopbackClient::~LoopbackClient() {
  if (connected()) closeSocket(static_cast<Socket>(socket_));
}

bool LoopbackClient::connected() const { return static_cast<Socket>(socket_) != kNoSocket; }

bool LoopbackClient::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (connected() && sent < bytes.size()) {
    // The system may take only part of the bytes: if 4096 of 10000 go out, the next turn starts at
    // offset 4096 with 5904 left.
    const auto n = ::send(static_cast<Socket>(socket_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), kSendFlags);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return connected();
}

const std::string& LoopbackClient::readUntil(const std::function<bool(const std::string&)>& enough, int quiet) {
  if (!connected()) return got_;
  setReadTimeout(static_cast<Socket>(socket_), quiet);
  char buf[4096];
  // The condition is asked before the first read, so bytes kept from an earlier call can satisfy
  // it without touching the socket.
  while (!enough(got_)) {
    const auto n = ::recv(static_cast<Socket>(socket_), buf, sizeof buf, 0);
    // Only the peer's orderly close sets the flag. A timeout or an error leaves it as it was, so a
    // test can tell a silent server from one that hung up.
    if (n == 0) closed_ = true;
    if (n <= 0) break;
    got_.append(buf, static_cast<std::size_t>(n));
  }
  return got_;
}

}  // namespace norvane::testing
