#include "server/http_front.h"

#include <cstring>
#include <optional>

#include "server/http_head.h"

namespace norvane::server {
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

}  // namespace

struct HttpFront::Slot {
  std::unique_ptr<platform::LoopbackConnection> conn;
  std::thread thread;
  std::atomic<bool> done{false};
};

HttpFront::HttpFront(Admit admit, Handle handle, Refuse refuse)
    : admit_(std::move(admit)), handle_(std::move(handle)), refuse_(std::move(refuse)) {}

HttpFront::~HttpFront() { stop(); }

int HttpFront::start() {
  listener_ = platform::LoopbackListener::open();
  if (!listener_) return 0;
  accepting_ = std::thread([this] { acceptLoop(); });
  return listener_->port();
}

void HttpFront::stop() {
  stopping_ = true;
  if (accepting_.joinable()) accepting_.join();
  std::list<std::shared_ptr<Slot>> slots;
  {
    std::lock_guard lock(mu_);
    slots.swap(slots_);
  }
  for (auto& s : slots) s->conn->shutdown();
  for (auto& s : slots)
    if (s->thread.joinable()) s->thread.join();
}

void HttpFront::acceptLoop() {
  while (!stopping_) {
    std::unique_ptr<platform::LoopbackConnection> conn = listener_->accept(kAcceptPoll);
    std::list<std::shared_ptr<Slot>> finished;
    std::size_t active = 0;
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
      active = slots_.size();
    }
    for (auto& s : finished) s->thread.join();
    if (!conn) continue;
    if (stopping_) break;
    if (active >= static_cast<std::size_t>(kMaxConnections)) {
      // Told rather than left waiting; a second is all it may take.
      httplib::Request none;
      httplib::Response res;
      refuse_(res, 503, "SERVER_BUSY");
      res.set_header("Retry-After", "1");
      if (reply(*conn, none, res, true)) conn->shutdownSend();
      continue;
    }
    auto slot = std::make_shared<Slot>();
    slot->conn = std::move(conn);
    Slot* raw = slot.get();
    {
      std::lock_guard lock(mu_);
      slots_.push_back(slot);
    }
    raw->thread = std::thread([this, raw] {
      serve(*raw->conn);
      raw->conn->shutdown();
      raw->done = true;
    });
  }
}

bool HttpFront::reply(platform::LoopbackConnection& conn, const httplib::Request& req,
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

void HttpFront::refuseAndClose(platform::LoopbackConnection& conn, const httplib::Request& req,
                               int status, const std::string& message) {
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

void HttpFront::serve(platform::LoopbackConnection& conn) {
  std::string buffer;
  char chunk[16 * 1024];
  int served = 0;
  while (!stopping_) {
    // The head.
    std::size_t end = 0;
    Clock::time_point headDeadline{};
    while ((end = headEnd(buffer)) == 0) {
      if (buffer.size() > kMaxHeadBytes) {
        refuseAndClose(conn, httplib::Request(), 431, "HEADERS_TOO_LARGE");
        return;
      }
      const bool waiting = buffer.empty();
      const milliseconds wait = waiting ? kIdleWait : left(headDeadline);
      const long n = conn.receive(chunk, sizeof chunk, wait);
      if (n == platform::LoopbackConnection::kTimedOut) {
        // Silence between requests simply ends the connection.
        if (!waiting) refuseAndClose(conn, httplib::Request(), 408, "REQUEST_TIMEOUT");
        return;
      }
      if (n <= 0) return;
      if (waiting) headDeadline = Clock::now() + kHeadDeadline;
      buffer.append(chunk, static_cast<std::size_t>(n));
      if (!waiting && Clock::now() >= headDeadline && headEnd(buffer) == 0) {
        refuseAndClose(conn, httplib::Request(), 408, "REQUEST_TIMEOUT");
        return;
      }
    }
    if (end > kMaxHeadBytes + 4) {
      refuseAndClose(conn, httplib::Request(), 431, "HEADERS_TOO_LARGE");
      return;
    }
    auto head = parseHead(std::string_view(buffer).substr(0, end));
    buffer.erase(0, end);
    if (!head) {
      refuseAndClose(conn, httplib::Request(), head.error().status, head.error().code);
      return;
    }
    httplib::Request req;
    req.method = std::move(head->method);
    req.path = std::move(head->path);
    req.params = std::move(head->params);
    req.headers = std::move(head->headers);
    req.version = head->minorVersion == 0 ? "HTTP/1.0" : "HTTP/1.1";

    const Admission admitted = admit_(req);
    if (admitted.status != 0) {
      refuseAndClose(conn, req, admitted.status, admitted.message);
      return;
    }
    if (req.has_header("Transfer-Encoding")) {
      refuseAndClose(conn, req, 411, "LENGTH_REQUIRED");
      return;
    }
    const std::optional<long long> length = contentLength(req.headers);
    if (length && *length < 0) {
      refuseAndClose(conn, req, 400, "BAD_REQUEST");
      return;
    }
    const std::size_t size = length ? static_cast<std::size_t>(*length) : 0;
    if (size > admitted.bodyLimit) {
      refuseAndClose(conn, req, 413, admitted.message.empty() ? "PAYLOAD_TOO_LARGE" : admitted.message);
      return;
    }

    // The body.
    if (size > buffer.size() && head->minorVersion == 1 &&
        listsToken(req.get_header_value("Expect"), "100-continue")) {
      if (!conn.sendAll("HTTP/1.1 100 Continue\r\n\r\n", kSendWait)) return;
    }
    const Clock::time_point bodyDeadline = Clock::now() + kBodyDeadline + milliseconds(1000 * (size >> 20));
    // Read straight into the body's own string: nothing is copied after.
    std::size_t have = buffer.size();
    if (have < size) {
      buffer.resize(size);
      while (have < size) {
        const long n = conn.receive(buffer.data() + have, size - have, left(bodyDeadline));
        if (n == platform::LoopbackConnection::kTimedOut) {
          refuseAndClose(conn, req, 408, "REQUEST_TIMEOUT");
          return;
        }
        if (n <= 0) return;
        have += static_cast<std::size_t>(n);
      }
    }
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
    if (!reply(conn, req, res, !keep) || !keep) return;
  }
}

}  // namespace norvane::server
