// One raw exchange with a server on loopback, for tests where the exact
// bytes on the wire matter: POSIX sockets on Linux, winsock on Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace norvane::testing {

// Connects to 127.0.0.1:port, writes `request` as is and returns every
// byte received until the server closes the connection, `complete` says
// the bytes so far are enough, or 5 s pass without data.
std::string exchangeOnLoopback(int port, const std::string& request,
                               const std::function<bool(const std::string&)>& complete);

// A client connection for tests that talk in steps: send some bytes, read
// until a condition holds or the peer closes, send more.
class LoopbackClient {
 public:
  explicit LoopbackClient(int port);  // connected() tells whether it worked
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const;
  bool send(const std::string& bytes);
  // Reads until enough(everything read so far) holds, the peer closes or
  // nothing comes for `quiet` seconds; returns everything read so far.
  const std::string& readUntil(const std::function<bool(const std::string&)>& enough, int quiet = 30);
  // Drops what was read so far, so the next readUntil sees only what comes after.
  void forget() { got_.clear(); }
  // Whether the peer has closed (seen by the last read).
  bool closed() const { return closed_; }

 private:
  std::uintptr_t socket_;
  std::string got_;
  bool closed_ = false;
};

}  // namespace norvane::testing
