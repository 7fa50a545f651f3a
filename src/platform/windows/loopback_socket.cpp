#include "platform/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace norvane::platform {
namespace {

// Gives 0 on timeout, a negative number when the poll itself fails, else the event bits. POLLERR,
// POLLHUP and POLLNVAL may be among them unasked, so a positive result does not prove the socket
// usable.
int waitFor(SOCKET s, short events, std::chrono::milliseconds wait) {
  WSAPOLLFD p{};
  p.fd = s;
  p.events = events;
  const int n = ::WSAPoll(&p, 1, static_cast<INT>(wait.count()));
  if (n <= 0) return n;
  return p.revents;
}

// Winsock needs starting once per process; the count is the library's own.
bool startWinsock() {
  // A failed start is remembered too, so later calls do not retry.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

struct LoopbackConnection::Impl {
  SOCKET s = INVALID_SOCKET;
};

struct LoopbackListener::Impl {
  SOCKET s = INVALID_SOCKET;
  int port = 0;
};

LoopbackConnection::LoopbackConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackConnection::~LoopbackConnection() {
  if (impl_ && impl_->s != INVALID_SOCKET) ::closesocket(impl_->s);
}

// A peer that has finished sending makes recv return 0, which is passed on as is.
long LoopbackConnection::receive(char* into, std::size_t size, std::chrono::milliseconds wait) {
  const int ready = waitFor(impl_->s, POLLRDNORM, wait);
  if (ready == 0) return kTimedOut;
  if (ready < 0) return kFailed;
  const int n = ::recv(impl_->s, into, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
  if (n == SOCKET_ERROR) return ::WSAGetLastError() == WSAEWOULDBLOCK ? kTimedOut : kFailed;
  return n;
}

// Also true on a hang-up or a failed poll; the next receive tells which.
bool LoopbackConnection::readable(std::chrono::milliseconds wait) {
  return waitFor(impl_->s, POLLRDNORM, wait) != 0;
}

// The limit applies to each wait, not to the whole send: 3 MiB takes at least three rounds, each
// with its own wait. False may come after part of the bytes has gone out.
bool LoopbackConnection::sendAll(std::string_view bytes, std::chrono::milliseconds wait) {
  while (!bytes.empty()) {
    const int ready = waitFor(impl_->s, POLLWRNORM, wait);
    if (ready <= 0 || (ready & (POLLERR | POLLHUP))) return false;
    const int chunk = static_cast<int>(bytes.size() > 1 << 20 ? 1 << 20 : bytes.size());
    const int n = ::send(impl_->s, bytes.data(), chunk, 0);
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void LoopbackConnection::shutdown() { ::shutdown(impl_->s, SD_BOTH); }

void LoopbackConnection::shutdownSend() { ::shutdown(impl_->s, SD_SEND); }

std::unique_ptr<LoopbackListener> LoopbackListener::open() {
  if (!startWinsock()) return nullptr;
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return nullptr;
  // No other program may bind the same port beside ours.
  BOOL exclusive = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname below reads it back.
  addr.sin_port = 0;
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 128) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(s);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->s = s;
  impl->port = ntohs(addr.sin_port);
  return std::make_unique<LoopbackListener>(std::move(impl));
}

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackListener::~LoopbackListener() {
  if (impl_ && impl_->s != INVALID_SOCKET) ::closesocket(impl_->s);
}

int LoopbackListener::port() const { return impl_->port; }

std::unique_ptr<LoopbackConnection> LoopbackListener::accept(std::chrono::milliseconds wait) {
  if (waitFor(impl_->s, POLLRDNORM, wait) <= 0) return nullptr;
  const SOCKET s = ::accept(impl_->s, nullptr, nullptr);
  if (s == INVALID_SOCKET) return nullptr;
  const BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  auto impl = std::make_unique<LoopbackConnection::Impl>();
  impl->s = s;
  return std::make_unique<LoopbackConnection>(std::move(impl));
}

}  // namespace norvane::platform
