#include "http/http_front.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "http/http_head.h"

namespace norvane::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kAcceptPoll{50};
constexpr milliseconds kDrainTime{2000};
constexpr std::size_t kDrainBytes = 300 * 1024 * 1024;

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether a comma-separated header value lists token (any case).
bool listsToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view part = value.substr(0, comma);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (equalsNoCase(part, token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// The declared body length: nullopt when absent, -1 when unreadable
// (not digits, beyond 2^40, or copies that disagree).
std::optional<long long> contentLength(const httplib::Headers& headers) {
  std::optional<long long> found;
  auto range = headers.equal_range("Content-Length");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& v = it->second;
    if (v.empty()) return -1;
    long long n = 0;
    for (char c : v) {
      if (c < '0' || c > '9' || n > (1LL << 40)) return -1;
      n = n * 10 + (c - '0');
    }
    if (found && *found != n) return -1;
    found = n;
  }
  return found;
}

milliseconds left(Clock::time_point deadline) {
  const auto d = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return d.count() > 0 ? d : milliseconds(0);
}

constexpr std::size_t kFirstBodyRoom = 64 * 1024;

// Reads into body (which holds what came with the head) until it has size
// bytes: 1, or what the receive answered instead (closed, failed, timed out
// at deadline). The room grows only as bytes come, doubling up to size.
long readBody(platform::TcpConnection& conn, std::string& body, std::size_t size,
              Clock::time_point deadline) {
  while (body.size() < size) {
    const std::size_t have = body.size();
    if (body.capacity() == have) {
      // A string of its own, reserved to the exact room: growing in place
      // could reserve twice that.
      std::string bigger;
      bigger.reserve(std::min(size, std::max(kFirstBodyRoom, 2 * have)));
      bigger.append(body);
      body.swap(bigger);
    }
    long got = 0;
    body.resize_and_overwrite(std::min(body.capacity(), size), [&](char* bytes, std::size_t room) {
      got = conn.receive(bytes + have, room - have, left(deadline));
      return have + (got > 0 ? static_cast<std::size_t>(got) : 0);
    });
    if (got <= 0) return got;
  }
  return 1;
}

}  // namespace

// Idle: waiting for a head's first byte; Head: part of a head is in;
// Body: reading an admitted body; Busy: judging and handling; Sending: a
// reply (or a refusal and its drain) going out.
enum class HttpFront::Phase { Idle, Head, Body, Busy, Sending };
enum class HttpFront::Wake { Bytes, Quiet, Closed };

struct HttpFront::Slot {
  std::unique_ptr<platform::TcpConnection> conn;
  std::thread thread;
  std::atomic<bool> done{false};
  // The rest under HttpFront::mu_.
  Phase phase = Phase::Idle;
  Clock::time_point since = Clock::now();  // when the phase began
  bool trusted = false;                // a request on it was admitted as trusted
  bool receiving = false;                  // taking bytes that came: not to be closed
  bool closed = false;                     // closed to make room
};

HttpFront::HttpFront(Admit admit, Handle handle, Refuse refuse, Capacity capacity)
    : admit_(std::move(admit)), handle_(std::move(handle)), refuse_(std::move(refuse)), capacity_(capacity) {}

HttpFront::~HttpFront() { stop(); }

int HttpFront::start() {
  auto listener = platform::TcpListener::open("127.0.0.1", 0);
  if (!listener) return 0;
  const int port = (*listener)->port();
  start(std::move(*listener));
  return port;
}

void HttpFront::start(std::unique_ptr<platform::TcpListener> listener) {
  listener_ = std::move(listener);
  accepting_ = std::thread([this] { acceptLoop(); });
}

void HttpFront::stop() {
  stopping_ = true;
  if (accepting_.joinable()) accepting_.join();
  // Closed, so that a client is refused at once rather than left waiting
  // in the backlog of a listener nobody accepts from.
  listener_.reset();
  std::list<std::shared_ptr<Slot>> slots;
  {
    std::lock_guard lock(mu_);
    slots.swap(slots_);
  }
  for (auto& s : slots) s->conn->shutdown();
  for (auto& s : slots)
    if (s->thread.joinable()) s->thread.join();
}

int HttpFront::countLocked(Phase phase, bool trusted) const {
  int n = 0;
  for (const auto& s : slots_)
    if (!s->done && !s->closed && s->phase == phase && s->trusted == trusted) ++n;
  return n;
}

// The connection of that phase and kind that has been in it longest, other
// than keep; one whose bytes are being taken, or have come, is passed over
// (it is about to move on), as is one whose thread has ended.
bool HttpFront::closeOldestLocked(Phase phase, bool trusted, const Slot* keep) {
  std::vector<Slot*> candidates;
  for (const auto& s : slots_)
    if (s.get() != keep && !s->done && !s->closed && !s->receiving && s->phase == phase &&
        s->trusted == trusted)
      candidates.push_back(s.get());
  std::sort(candidates.begin(), candidates.end(), [](const Slot* a, const Slot* b) { return a->since < b->since; });
  const bool waitingForHead = phase == Phase::Idle || phase == Phase::Head;
  for (Slot* s : candidates) {
    if (waitingForHead && s->conn->readable(milliseconds(0))) continue;
    s->closed = true;
    s->conn->shutdown();
    return true;
  }
  return false;
}

bool HttpFront::makeRoomLocked(const Slot* keep) {
  return closeOldestLocked(Phase::Idle, false, keep) || closeOldestLocked(Phase::Head, false, keep) ||
         closeOldestLocked(Phase::Body, false, keep) || closeOldestLocked(Phase::Sending, false, keep) ||
         closeOldestLocked(Phase::Idle, true, keep);
}

void HttpFront::enter(Slot& slot, Phase phase, bool trusted) {
  std::lock_guard lock(mu_);
  slot.receiving = false;
  slot.trusted = slot.trusted || trusted;
  const bool fresh = slot.phase != phase;
  if (fresh) {
    slot.phase = phase;
    slot.since = Clock::now();
  }
  // Only connections that never carried a trusted request are held to the caps.
  if (slot.trusted) return;
  const Slot* keep = fresh ? &slot : nullptr;
  if (phase == Phase::Idle && countLocked(Phase::Idle, false) > capacity_.idle)
    closeOldestLocked(Phase::Idle, false, keep);
  if (phase == Phase::Head && countLocked(Phase::Head, false) > capacity_.partialHeads)
    closeOldestLocked(Phase::Head, false, keep);
}

HttpFront::Wake HttpFront::awaitBytes(Slot& slot, milliseconds wait) {
  const bool ready = slot.conn->readable(wait);
  std::lock_guard lock(mu_);
  if (slot.closed || stopping_) return Wake::Closed;
  if (!ready) return Wake::Quiet;
  slot.receiving = true;
  return Wake::Bytes;
}

void HttpFront::acceptLoop() {
  while (!stopping_) {
    std::unique_ptr<platform::TcpConnection> conn = listener_->accept(kAcceptPoll);
    std::list<std::shared_ptr<Slot>> finished;
    std::shared_ptr<Slot> slot;
    bool room = true;
    {
      std::lock_guard lock(mu_);
      for (auto it = slots_.begin(); it != slots_.end();) {
        if ((*it)->done) {
          finished.push_back(*it);
          it = slots_.erase(it);
        } else {
          ++it;
        }
      }
      if (conn && !stopping_) {
        slot = std::make_shared<Slot>();
        slot->conn = std::move(conn);
        slots_.push_back(slot);
        if (countLocked(Phase::Idle, false) > capacity_.idle) closeOldestLocked(Phase::Idle, false, slot.get());
        int open = 0;
        for (const auto& s : slots_)
          if (!s->done && !s->closed) ++open;
        room = open <= capacity_.connections || makeRoomLocked(slot.get());
        if (!room) slots_.pop_back();
      }
    }
    for (auto& s : finished) s->thread.join();
    if (!slot) continue;
    if (!room) {
      // Told rather than left waiting; a second is all it may take.
      httplib::Request none;
      httplib::Response res;
      refuse_(res, httpStatus(ErrorCode::kSERVER_BUSY), std::string(wireText(ErrorCode::kSERVER_BUSY)));
      res.set_header("Retry-After", "1");
      if (reply(*slot->conn, none, res, true)) slot->conn->shutdownSend();
      continue;
    }
    Slot* raw = slot.get();
    raw->thread = std::thread([this, raw] {
      serve(*raw);
      raw->conn->shutdown();
      raw->done = true;
    });
  }
}

bool HttpFront::reply(platform::TcpConnection& conn, const httplib::Request& req,
                      httplib::Response& res, bool close) {
  const int status = res.status >= 100 && res.status <= 999 ? res.status : 500;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& [name, value] : res.headers) {
    if (equalsNoCase(name, "Content-Length") || equalsNoCase(name, "Connection") ||
        equalsNoCase(name, "Keep-Alive") || equalsNoCase(name, "Transfer-Encoding"))
      continue;
    // A line break in a value would start a header of its own.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      continue;
    out += name + ": " + value + "\r\n";
  }
  out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  if (close) {
    out += "Connection: close\r\n";
  } else {
    out += "Keep-Alive: timeout=" + std::to_string(kIdleWait.count() / 1000) + "\r\n";
  }
  out += "\r\n";
  const bool withBody = req.method != "HEAD";
  if (!withBody || res.body.empty()) return conn.sendAll(out, kSendWait);
  if (res.body.size() < 64 * 1024) {
    out += res.body;
    return conn.sendAll(out, kSendWait);
  }
  return conn.sendAll(out, kSendWait) && conn.sendAll(res.body, kSendWait);
}

void HttpFront::refuseAndClose(Slot& slot, const httplib::Request& req, ErrorCode code) {
  refuseAndClose(slot, req, httpStatus(code), std::string(wireText(code)));
}

void HttpFront::refuseAndClose(Slot& slot, const httplib::Request& req, int status,
                               const std::string& message) {
  enter(slot, Phase::Sending);
  platform::TcpConnection& conn = *slot.conn;
  httplib::Response res;
  refuse_(res, status, message);
  if (!reply(conn, req, res, true)) return;
  // Closing with unread bytes would reset the connection and could destroy
  // the reply before the client reads it: the rest is read and dropped, for
  // a bounded time and amount.
  conn.shutdownSend();
  char sink[16 * 1024];
  const Clock::time_point until = Clock::now() + kDrainTime;
  for (std::size_t drained = 0; drained < kDrainBytes;) {
    const long n = conn.receive(sink, sizeof sink, left(until));
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

void HttpFront::serve(Slot& slot) {
  platform::TcpConnection& conn = *slot.conn;
  std::string buffer;
  char chunk[16 * 1024];
  int served = 0;
  while (!stopping_) {
    // The head. Its deadline runs from its first byte; bytes that came with
    // the previous request have waited on the server, not the client, so
    // theirs runs from now.
    Clock::time_point headDeadline = Clock::now() + kHeadDeadline;
    std::size_t end = headEnd(buffer);
    if (end == 0) enter(slot, buffer.empty() ? Phase::Idle : Phase::Head);
    while (end == 0) {
      if (buffer.size() > kMaxHeadBytes) {
        refuseAndClose(slot, httplib::Request(), ErrorCode::kHEADERS_TOO_LARGE);
        return;
      }
      const bool waiting = buffer.empty();
      const Wake wake = awaitBytes(slot, waiting ? kIdleWait : left(headDeadline));
      if (wake == Wake::Closed) return;
      if (wake == Wake::Quiet) {
        // Silence between requests simply ends the connection.
        if (!waiting) refuseAndClose(slot, httplib::Request(), ErrorCode::kREQUEST_TIMEOUT);
        return;
      }
      const long n = conn.receive(chunk, sizeof chunk, milliseconds(0));
      if (n <= 0 && n != platform::TcpConnection::kTimedOut) return;
      if (n > 0) {
        if (waiting) headDeadline = Clock::now() + kHeadDeadline;
        buffer.append(chunk, static_cast<std::size_t>(n));
        end = headEnd(buffer);
        if (end != 0) break;
      }
      enter(slot, buffer.empty() ? Phase::Idle : Phase::Head);
      if (!buffer.empty() && Clock::now() >= headDeadline) {
        refuseAndClose(slot, httplib::Request(), ErrorCode::kREQUEST_TIMEOUT);
        return;
      }
    }
    enter(slot, Phase::Busy);
    if (end > kMaxHeadBytes + 4) {
      refuseAndClose(slot, httplib::Request(), ErrorCode::kHEADERS_TOO_LARGE);
      return;
    }
    auto head = parseHead(std::string_view(buffer).substr(0, end));
    buffer.erase(0, end);
    if (!head) {
      refuseAndClose(slot, httplib::Request(), head.error().status, head.error().code);
      return;
    }
    httplib::Request req;
    req.method = std::move(head->method);
    req.path = std::move(head->path);
    req.params = std::move(head->params);
    req.headers = std::move(head->headers);
    req.version = head->minorVersion == 0 ? "HTTP/1.0" : "HTTP/1.1";
    req.remote_addr = conn.peerAddress();
    req.remote_port = conn.peerPort();

    const Admission admitted = admit_(req);
    if (admitted.status != 0) {
      refuseAndClose(slot, req, admitted.status, admitted.message);
      return;
    }
    if (req.has_header("Transfer-Encoding")) {
      refuseAndClose(slot, req, ErrorCode::kLENGTH_REQUIRED);
      return;
    }
    const std::optional<long long> length = contentLength(req.headers);
    if (length && *length < 0) {
      refuseAndClose(slot, req, ErrorCode::kBAD_REQUEST);
      return;
    }
    const std::size_t size = length ? static_cast<std::size_t>(*length) : 0;
    if (size > admitted.bodyLimit) {
      if (admitted.message.empty()) refuseAndClose(slot, req, ErrorCode::kPAYLOAD_TOO_LARGE);
      else refuseAndClose(slot, req, httpStatus(ErrorCode::kPAYLOAD_TOO_LARGE), admitted.message);
      return;
    }

    // The body.
    if (size > buffer.size()) {
      enter(slot, Phase::Body, admitted.trusted);
      if (head->minorVersion == 1 && listsToken(req.get_header_value("Expect"), "100-continue") &&
          !conn.sendAll("HTTP/1.1 100 Continue\r\n\r\n", kSendWait))
        return;
      const Clock::time_point bodyDeadline = Clock::now() + kBodyDeadline + milliseconds(1000 * (size >> 20));
      const long got = readBody(conn, buffer, size, bodyDeadline);
      if (got == platform::TcpConnection::kTimedOut) {
        refuseAndClose(slot, req, ErrorCode::kREQUEST_TIMEOUT);
        return;
      }
      if (got <= 0) return;
    }
    enter(slot, Phase::Busy, admitted.trusted);
    if (buffer.size() == size) {
      req.body.swap(buffer);
      buffer.clear();
    } else {
      req.body.assign(buffer, 0, size);
      buffer.erase(0, size);
    }

    const std::string connection = req.get_header_value("Connection");
    bool keep = head->minorVersion == 1 ? !listsToken(connection, "close") : listsToken(connection, "keep-alive");
    keep = keep && ++served < kMaxRequestsPerConnection && !stopping_;
    httplib::Response res;
    handle_(req, res);
    enter(slot, Phase::Sending);
    if (!reply(conn, req, res, !keep) || !keep) return;
  }
}

}  // namespace norvane::http
