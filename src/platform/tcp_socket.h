// Plain TCP for the HTTP layer: a listener on a given numeric address and
// port (the desktop's server on 127.0.0.1 with a port the system picks, the
// cloud service where its operator says), and the connections it accepts.
// Every wait takes a deadline, so nothing here blocks for ever.
//
// Threads: a connection is used by one thread, except shutdown(), which
// another thread may call to wake a receive in progress (the server's stop
// or its closing of a connection for room), and readable(0), which another
// thread may ask.
// A listener's accept() and close() follow the same rule.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace norvane::platform {

class TcpConnection {
 public:
  struct Impl;
  explicit TcpConnection(std::unique_ptr<Impl> impl);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  static constexpr long kClosed = 0;     // the peer ended its side
  static constexpr long kFailed = -1;    // an error, or shut down
  static constexpr long kTimedOut = -2;  // nothing within the wait
  // Reads what is there, at most size bytes, waiting up to wait for the
  // first: the count read, or one of the values above.
  long receive(char* into, std::size_t size, std::chrono::milliseconds wait);
  // Whether a receive would answer at once (bytes, the peer's end, an error
  // or a shutdown), waiting up to wait for it; nothing is read.
  bool readable(std::chrono::milliseconds wait);
  // Writes every byte, each write waiting up to wait for room; false when
  // that fails or times out.
  bool sendAll(std::string_view bytes, std::chrono::milliseconds wait);
  // Ends both directions: a receive or send in another thread returns.
  void shutdown();
  // Ends the sending direction only: the peer reads the end of the reply,
  // while what it still sends can be read (and dropped).
  void shutdownSend();

  // The peer's address as numeric text ("127.0.0.1", "2001:db8::1"; an
  // IPv4 peer of an IPv6 listener reads as plain IPv4) and port, as the
  // connection was accepted.
  const std::string& peerAddress() const;
  int peerPort() const;

 private:
  std::unique_ptr<Impl> impl_;
};

class TcpListener {
 public:
  struct Impl;
  // Listens on address, a numeric IPv4 or IPv6 address without brackets
  // ("127.0.0.1", "0.0.0.0", "::1", "::"), and port, 0 for one the system
  // picks. An IPv6 wildcard also takes IPv4 where the system allows it.
  // Error: the address unreadable, or the system's reason (e.g. in use).
  static Result<std::unique_ptr<TcpListener>> open(std::string_view address, int port);
  explicit TcpListener(std::unique_ptr<Impl> impl);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // The port listened on (the one the system picked for 0).
  int port() const;
  // The next connection, or null when none came within wait (or on error).
  std::unique_ptr<TcpConnection> accept(std::chrono::milliseconds wait);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::platform
