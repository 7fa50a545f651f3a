/*
 * Opens a TCP listener that only this machine can reach, on a port the kernel picks, and wraps
 * each accepted connection in an object that owns its descriptor. Receiving, sending and accepting
 * first poll with a time limit, then make the socket call. The descriptor is closed in the
 * destructor alone, so after a shutdown its number stays reserved until the object goes.
 */
#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace norvane::platform {
namespace {

// Gives 0 on timeout, -1 when poll fails, else the events found, which may include POLLERR or
// POLLHUP though the caller asked for neither. A signal restarts the full wait.
int waitFor(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    return p.revents;
  }
}

}  // namespace

struct LoopbackConnection::Impl {
  int fd = -1;
};

struct LoopbackListener::Impl {
  int fd = -1;
  int port = 0;
};

LoopbackConnection::LoopbackConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackConnection::~LoopbackConnection() {
  if (impl_ && impl_->fd >= 0) ::close(impl_->fd);
}

// For a non-zero size, 0 means the peer has finished sending; a positive count may be less than
// size.
long LoopbackConnection::receive(char* into, std::size_t size, std::chrono::milliseconds wait) {
  const int ready = waitFor(impl_->fd, POLLIN, wait);
  if (ready == 0) return kTimedOut;
  if (ready < 0) return kFailed;
  for (;;) {
    const ssize_t n = ::recv(impl_->fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kTimedOut : kFailed;
    return static_cast<long>(n);
  }
}

// Also true on end of stream, a hang-up or a failed poll: the next receive tells which.
bool LoopbackConnection::readable(std::chrono::milliseconds wait) {
  return waitFor(impl_->fd, POLLIN, wait) != 0;
}

// The wait bounds each round, not the whole: a send that goes out in three parts may wait three
// times.
bool LoopbackConnection::sendAll(std::string_view bytes, std::chrono::milliseconds wait) {
  while (!bytes.empty()) {
    const int ready = waitFor(impl_->fd, POLLOUT, wait);
    if (ready <= 0 || (ready & (POLLERR | POLLHUP))) return false;
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by default
    // ends the process.
    const ssize_t n = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void LoopbackConnection::shutdown() { ::shutdown(impl_->fd, SHUT_RDWR); }

void LoopbackConnection::shutdownSend() { ::shutdown(impl_->fd, SHUT_WR); }

std::unique_ptr<LoopbackListener> LoopbackListener::open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below reads the choice back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->fd = fd;
  impl->port = ntohs(addr.sin_port);
  return std::make_unique<LoopbackListener>(std::move(impl));
}

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackListener::~LoopbackListener() {
  if (impl_ && impl_->fd >= 0) ::close(impl_->fd);
}

int LoopbackListener::port() const { return impl_->port; }

std::unique_ptr<LoopbackConnection> LoopbackListener::accept(std::chrono::milliseconds wait) {
  if (waitFor(impl_->fd, POLLIN, wait) <= 0) return nullptr;
  const int fd = ::accept4(impl_->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  // Replies go out as one write; no waiting for the peer's delayed ack.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto impl = std::make_unique<LoopbackConnection::Impl>();
  impl->fd = fd;
  return std::make_unique<LoopbackConnection>(std::move(impl));
}

}  // namespace norvane::platform
