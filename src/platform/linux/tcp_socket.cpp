/*
 * Listens for TCP connections on a numeric IPv4 or IPv6 address and hands out each accepted one as
 * an object that knows its peer's address and port. Opening turns the text into a socket address,
 * binds and listens, then reads back the port in use; accepting waits for a peer and records who
 * it is. Reads and sends poll with a time limit before they touch the socket. Listener and
 * connection each own one descriptor and close it when destroyed.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace norvane::platform {
namespace {

// The result is 0 on timeout, -1 on a poll failure, otherwise the event bits, where POLLERR and
// POLLHUP can appear unasked. After a signal the wait begins again in full.
int waitFor(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    return p.revents;
  }
}

// The numeric text of a socket address; an IPv4-mapped IPv6 address reads
// as its IPv4 part.
std::string addressText(const sockaddr_storage& a, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    *port = ntohs(v4.sin_port);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    *port = ntohs(v6.sin6_port);
    // The mapped form keeps its IPv4 address in the last 4 of 16 bytes, hence the offset of 12.
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
      ::inet_ntop(AF_INET, v6.sin6_addr.s6_addr + 12, text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  }
  // For any other family the text is empty and *port keeps its value.
  return text;
}

}  // namespace

struct TcpConnection::Impl {
  int fd = -1;
  std::string peer;
  int peerPort = 0;
};

struct TcpListener::Impl {
  int fd = -1;
  int port = 0;
};

TcpConnection::TcpConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TcpConnection::~TcpConnection() {
  if (impl_ && impl_->fd >= 0) ::close(impl_->fd);
}

// Returns as soon as some bytes are there, so a message may take several calls. With a non-zero
// size, 0 marks the end of the peer's data.
long TcpConnection::receive(char* into, std::size_t size, std::chrono::milliseconds wait) {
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

// Only a timeout gives false. End of stream and errors count as readable, since a receive would
// then return at once.
bool TcpConnection::readable(std::chrono::milliseconds wait) {
  return waitFor(impl_->fd, POLLIN, wait) != 0;
}

// False can come after part of the bytes went out, and the count sent is not reported. Each round
// gets the full wait; empty input succeeds without touching the socket.
bool TcpConnection::sendAll(std::string_view bytes, std::chrono::milliseconds wait) {
  while (!bytes.empty()) {
    const int ready = waitFor(impl_->fd, POLLOUT, wait);
    if (ready <= 0 || (ready & (POLLERR | POLLHUP))) return false;
    // A vanished peer must show up as an error here, not as a SIGPIPE.
    const ssize_t n = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Another thread waiting in receive wakes up, while the descriptor stays open until the
// destructor.
void TcpConnection::shutdown() { ::shutdown(impl_->fd, SHUT_RDWR); }

void TcpConnection::shutdownSend() { ::shutdown(impl_->fd, SHUT_WR); }

const std::string& TcpConnection::peerAddress() const { return impl_->peer; }

int TcpConnection::peerPort() const { return impl_->peerPort; }

Result<std::unique_ptr<TcpListener>> TcpListener::open(std::string_view address, int port) {
  // The casts to uint16_t below rely on this check: 65536 would turn into 0, which asks the kernel
  // for any free port.
  if (port < 0 || port > 65535) return err("port " + std::to_string(port) + " is out of range");
  sockaddr_storage addr{};
  socklen_t size = 0;
  const std::string host(address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    size = sizeof *v6;
  } else {
    return err("'" + host + "' is not a numeric IPv4 or IPv6 address");
  }
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(std::strerror(errno));
  const int one = 1, zero = 0;
  // A restarted service binds its fixed port again at once, past
  // connections of its previous run still in TIME_WAIT.
  if (port != 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Lets a socket bound to the IPv6 wildcard take IPv4 peers too; they arrive as mapped addresses,
  // which addressText shortens.
  if (addr.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    // Saved first, since close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return err(std::strerror(code));
  }
  auto impl = std::make_unique<Impl>();
  impl->fd = fd;
  // Called for the port alone: when 0 was asked for, this is the one the kernel chose.
  addressText(addr, &impl->port);
  return std::make_unique<TcpListener>(std::move(impl));
}

TcpListener::TcpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TcpListener::~TcpListener() {
  if (impl_ && impl_->fd >= 0) ::close(impl_->fd);
}

int TcpListener::port() const { return impl_->port; }

// Null covers both a timeout and a failure, so the caller cannot tell them apart.
std::unique_ptr<TcpConnection> TcpListener::accept(std::chrono::milliseconds wait) {
  if (waitFor(impl_->fd, POLLIN, wait) <= 0) return nullptr;
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  const int fd = ::accept4(impl_->fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  // Replies go out as one write; no waiting for the peer's delayed ack.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto impl = std::make_unique<TcpConnection::Impl>();
  impl->fd = fd;
  impl->peer = addressText(peer, &impl->peerPort);
  return std::make_unique<TcpConnection>(std::move(impl));
}

}  // namespace norvane::platform
