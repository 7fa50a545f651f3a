// Plain TCP on the loopback interface, for the local server: a listener on
// 127.0.0.1 with a port the system picks, and the connections it accepts.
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
#include <string_view>

namespace norvane::platform {

class LoopbackConnection {
 public:
  struct Impl;
  explicit LoopbackConnection(std::unique_ptr<Impl> impl);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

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

 private:
  std::unique_ptr<Impl> impl_;
};

class LoopbackListener {
 public:
  struct Impl;
  // Listens on 127.0.0.1, port chosen by the system; null on failure.
  static std::unique_ptr<LoopbackListener> open();
  explicit LoopbackListener(std::unique_ptr<Impl> impl);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const;
  // The next connection, or null when none came within wait (or on error).
  std::unique_ptr<LoopbackConnection> accept(std::chrono::milliseconds wait);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::platform
