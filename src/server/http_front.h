// The local server's HTTP/1.1 connections, made to hold against any other
// program on the PC as well as to serve the interface:
// - a thread per connection, at most kMaxConnections at once; one more is
//   answered 503 and closed;
// - a request head must arrive whole within kHeadDeadline of its first
//   byte, at most kMaxHeadBytes in kMaxHeaderLines lines, each line ending
//   in CRLF (else 408, 431 or 400); a kept-alive connection waits kIdleWait
//   for the next one;
// - the admission callback judges the head before one byte of the body is
//   read: a refusal goes out with "Connection: close" and the connection
//   ends, its body unread, so it can never be taken for a next request;
// - a body comes only with Content-Length, within the admitted limit (else
//   413) and kBodyDeadline (plus a second per MiB); Transfer-Encoding gets
//   411; a missing length means no body;
// - requests on one connection, pipelined ones too, are answered in order,
//   up to kMaxRequestsPerConnection of them;
// - a Range header is ignored: every reply is whole.
// Replies carry the handler's headers, Content-Length, and the
// "Connection"/"Keep-Alive" the front decides; a HEAD reply has no body.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/loopback_socket.h"

namespace norvane::server {

inline constexpr int kMaxConnections = 64;
inline constexpr int kMaxRequestsPerConnection = 10000;
inline constexpr std::chrono::milliseconds kHeadDeadline = std::chrono::seconds(5);
inline constexpr std::chrono::milliseconds kIdleWait = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kBodyDeadline = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kSendWait = std::chrono::seconds(10);

// What the admission callback decides for a head: status 0 admits it with
// a body of at most bodyLimit bytes; any other status refuses it.
struct Admission {
  int status = 0;
  std::string message;
  std::size_t bodyLimit = 0;
};

class HttpFront {
 public:
  // admit sees a request without its body; handle answers an admitted one
  // with its body; refuse writes the reply of a refusal (the front's own
  // too: 400, 408, 411, 413, 431, 503). All three may run on many
  // connection threads at once.
  using Admit = std::function<Admission(const httplib::Request&)>;
  using Handle = std::function<void(const httplib::Request&, httplib::Response&)>;
  using Refuse = std::function<void(httplib::Response&, int status, const std::string& message)>;

  HttpFront(Admit admit, Handle handle, Refuse refuse);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens on 127.0.0.1 (system-chosen port) and serves in the
  // background: the port, or 0 when the listener cannot open. Call once.
  int start();
  // Stops accepting, ends every connection (a handler running finishes
  // first) and waits for every thread. Idempotent.
  void stop();

 private:
  struct Slot;
  void acceptLoop();
  void serve(platform::LoopbackConnection& conn);
  bool reply(platform::LoopbackConnection& conn, const httplib::Request& req,
             httplib::Response& res, bool close);
  void refuseAndClose(platform::LoopbackConnection& conn, const httplib::Request& req, int status,
                      const std::string& message);

  Admit admit_;
  Handle handle_;
  Refuse refuse_;
  std::unique_ptr<platform::LoopbackListener> listener_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;  // slots_
  std::list<std::shared_ptr<Slot>> slots_;
  std::thread accepting_;
};

}  // namespace norvane::server
