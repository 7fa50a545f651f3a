#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace norvane::platform {
namespace {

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
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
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
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
      ::inet_ntop(AF_INET, v6.sin6_addr.s6_addr + 12, text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  }
  return text;
}

// The system's text for a Winsock error code.
std::string winsockError(int code) { return "Winsock error " + std::to_string(code); }

}  // namespace

struct TcpConnection::Impl {
  SOCKET s = INVALID_SOCKET;
  std::string peer;
  int peerPort = 0;
};

struct TcpListener::Impl {
  SOCKET s = INVALID_SOCKET;
  int port = 0;
};

TcpConnection::TcpConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TcpConnection::~TcpConnection() {
  if (impl_ && impl_->s != INVALID_SOCKET) ::closesocket(impl_->s);
}

long TcpConnection::receive(char* into, std::size_t size, std::chrono::milliseconds wait) {
  const int ready = waitFor(impl_->s, POLLRDNORM, wait);
  if (ready == 0) return kTimedOut;
  if (ready < 0) return kFailed;
  const int n = ::recv(impl_->s, into, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
  if (n == SOCKET_ERROR) return ::WSAGetLastError() == WSAEWOULDBLOCK ? kTimedOut : kFailed;
  return n;
}

bool TcpConnection::readable(std::chrono::milliseconds wait) {
  return waitFor(impl_->s, POLLRDNORM, wait) != 0;
}

bool TcpConnection::sendAll(std::string_view bytes, std::chrono::milliseconds wait) {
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

void TcpConnection::shutdown() { ::shutdown(impl_->s, SD_BOTH); }

void TcpConnection::shutdownSend() { ::shutdown(impl_->s, SD_SEND); }

const std::string& TcpConnection::peerAddress() const { return impl_->peer; }

int TcpConnection::peerPort() const { return impl_->peerPort; }

Result<std::unique_ptr<TcpListener>> TcpListener::open(std::string_view address, int port) {
  if (port < 0 || port > 65535) return err("port " + std::to_string(port) + " is out of range");
  if (!startWinsock()) return err("Winsock cannot start");
  sockaddr_storage addr{};
  int size = 0;
  const std::string host(address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<u_short>(port));
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<u_short>(port));
    size = sizeof *v6;
  } else {
    return err("'" + host + "' is not a numeric IPv4 or IPv6 address");
  }
  const SOCKET s = ::WSASocketW(addr.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return err(winsockError(::WSAGetLastError()));
  // No other program may bind the same port beside ours.
  BOOL exclusive = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  if (addr.ss_family == AF_INET6) {
    const DWORD zero = 0;
    ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&zero), sizeof zero);
  }
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(s, 128) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    const int code = ::WSAGetLastError();
    ::closesocket(s);
    return err(winsockError(code));
  }
  auto impl = std::make_unique<Impl>();
  impl->s = s;
  addressText(addr, &impl->port);
  return std::make_unique<TcpListener>(std::move(impl));
}

TcpListener::TcpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TcpListener::~TcpListener() {
  if (impl_ && impl_->s != INVALID_SOCKET) ::closesocket(impl_->s);
}

int TcpListener::port() const { return impl_->port; }

std::unique_ptr<TcpConnection> TcpListener::accept(std::chrono::milliseconds wait) {
  if (waitFor(impl_->s, POLLRDNORM, wait) <= 0) return nullptr;
  sockaddr_storage peer{};
  int size = sizeof peer;
  const SOCKET s = ::accept(impl_->s, reinterpret_cast<sockaddr*>(&peer), &size);
  if (s == INVALID_SOCKET) return nullptr;
  const BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  auto impl = std::make_unique<TcpConnection::Impl>();
  impl->s = s;
  impl->peer = addressText(peer, &impl->peerPort);
  return std::make_unique<TcpConnection>(std::move(impl));
}

}  // namespace norvane::platform
