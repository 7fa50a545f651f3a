// Hardened HTTP/1.1 connections for a server that must hold against its
// clients as well as serve them: the desktop's local server facing any
// other program on the PC, the cloud service facing its reverse proxy. What
// a server admits (hosts, origins, which requests are trusted, each route's
// body limit) is the caller's admission callback; the rest is here:
// - a thread per connection, at most Capacity::connections at once.
//   Connections that have not carried a trusted request are held in check
//   by phase: at most Capacity::idle waiting for a first byte (new or kept
//   alive) and Capacity::partialHeads part-way through a head; one more
//   closes the oldest of its phase. When every place is taken, a new
//   connection makes room by closing, oldest first, such an idle
//   connection, a partial head, a body or reply of an untrusted request
//   still in transfer, and last a kept-alive trusted connection; with none
//   of those it is answered 503 and closed. A connection whose bytes have
//   arrived is never closed under them, nor a trusted request once admitted;
// - a request head must arrive whole within kHeadDeadline of its first
//   byte (bytes that came with the previous request count from the end of
//   its reply), at most kMaxHeadBytes in kMaxHeaderLines lines, each line
//   ending in CRLF (else 408, 431 or 400); a kept-alive connection waits
//   kIdleWait for the next one;
// - the admission callback judges the head before one byte of the body is
//   read: a refusal goes out with "Connection: close" and the connection
//   ends, its body unread, so it can never be taken for a next request;
// - a body comes only with Content-Length, within the admitted limit (else
//   413) and kBodyDeadline (plus a second per MiB); Transfer-Encoding gets
//   411; a missing length means no body. Its buffer grows as the bytes
//   come (from 64 KiB, doubling), so a length announced and not sent holds
//   next to no memory;
// - requests on one connection, pipelined ones too, are answered in order,
//   up to kMaxRequestsPerConnection of them;
// - a Range header is ignored: every reply is whole.
// The request given to the callbacks carries the socket's peer in
// remote_addr and remote_port. Replies carry the handler's headers,
// Content-Length, and the "Connection"/"Keep-Alive" the front decides; a
// HEAD reply has no body.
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

#include "base/error_codes.h"
#include "platform/tcp_socket.h"

namespace norvane::http {

// The desktop's bounds, the defaults of Capacity.
inline constexpr int kMaxConnections = 64;
inline constexpr int kMaxIdleConnections = 16;
inline constexpr int kMaxPartialHeads = 16;
inline constexpr int kMaxRequestsPerConnection = 10000;
inline constexpr std::chrono::milliseconds kHeadDeadline = std::chrono::seconds(5);
inline constexpr std::chrono::milliseconds kIdleWait = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kBodyDeadline = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kSendWait = std::chrono::seconds(10);

// How many connections the front holds, in all and of those without a
// trusted request by phase.
struct Capacity {
  int connections = kMaxConnections;
  int idle = kMaxIdleConnections;
  int partialHeads = kMaxPartialHeads;
};

// What the admission callback decides for a head: status 0 admits it with
// a body of at most bodyLimit bytes; any other status refuses it, message
// being the refusal's code (and the 413's when the body is too large).
// trusted: neither the request nor its connection is ever closed to make
// room for others (the desktop: it carries the session).
struct Admission {
  int status = 0;
  std::string message;
  std::size_t bodyLimit = 0;
  bool trusted = false;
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

  HttpFront(Admit admit, Handle handle, Refuse refuse, Capacity capacity = {});
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens on 127.0.0.1 (system-chosen port) and serves in the
  // background: the port, or 0 when the listener cannot open. Call once,
  // this or the other.
  int start();
  // Serves the caller's listener in the background.
  void start(std::unique_ptr<platform::TcpListener> listener);
  // Closes the listener (a new client is refused), ends every connection
  // (a handler running finishes first) and waits for every thread.
  // Idempotent.
  void stop();

 private:
  struct Slot;
  enum class Phase;
  enum class Wake;
  void acceptLoop();
  void serve(Slot& slot);
  bool reply(platform::TcpConnection& conn, const httplib::Request& req,
             httplib::Response& res, bool close);
  void refuseAndClose(Slot& slot, const httplib::Request& req, int status, const std::string& message);
  void refuseAndClose(Slot& slot, const httplib::Request& req, ErrorCode code);
  // Under mu_: the phase bookkeeping that decides which connection to
  // close for room.
  void enter(Slot& slot, Phase phase, bool trusted = false);
  Wake awaitBytes(Slot& slot, std::chrono::milliseconds wait);
  int countLocked(Phase phase, bool trusted) const;
  bool closeOldestLocked(Phase phase, bool trusted, const Slot* keep);
  bool makeRoomLocked(const Slot* keep);

  Admit admit_;
  Handle handle_;
  Refuse refuse_;
  Capacity capacity_;
  std::unique_ptr<platform::TcpListener> listener_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;  // slots_ and each slot's phase
  std::list<std::shared_ptr<Slot>> slots_;
  std::thread accepting_;
};

}  // namespace norvane::http
