#include "server/server.h"

#include "backup/restore.h"
#include "crypto/primitives.h"
#include "server/http_reply.h"
#include "server/routes.h"

namespace norvane::server {
namespace {

// Bodies far larger than any the interface sends are refused early rather
// than held in memory.
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
// Only a restore with the session may send an archive, which can be larger.
constexpr std::size_t kMaxUpload = backup::kMaxRestoreBytes;
constexpr char kRestorePath[] = "/api/backup/restore";

// The body length the request declares, or 0.
std::uint64_t declaredLength(const httplib::Request& req) {
  const std::string v = req.get_header_value("Content-Length");
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    if (n > (std::uint64_t{1} << 40)) return n;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

}  // namespace

std::string newSessionToken() {
  crypto::Bytes raw(24);
  if (!crypto::randomBytes(raw)) return {};
  return crypto::toHex(raw);
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::unique_ptr<Server> Server::NewServer(std::shared_ptr<store::Store> store,
                                          std::shared_ptr<sync::Syncer> syncer, UiTree ui,
                                          std::string version) {
  return std::unique_ptr<Server>(new Server(std::move(store), std::move(syncer), std::move(ui),
                                            std::move(version), newSessionToken()));
}

Server::Server(std::shared_ptr<store::Store> store, std::shared_ptr<sync::Syncer> syncer,
               UiTree ui, std::string version, std::string token)
    : store_(std::move(store)), syncer_(std::move(syncer)), ui_(std::move(ui)),
      version_(std::move(version)), token_(std::move(token)) {}

Server::~Server() { Stop(); }

bool Server::sessionOk(const httplib::Request& req) const {
  const std::string given = req.get_header_value("X-Session");
  return !token_.empty() && constantTimeEquals(given, token_);
}

void Server::handle(const httplib::Request& req, httplib::Response& res) {
  // The reading limit is the archive's; every other body keeps the common one.
  if (req.body.size() > kMaxBody && !(req.method == "POST" && req.path == kRestorePath)) {
    fail(res, 413, "PAYLOAD_TOO_LARGE");
    return;
  }
  if (req.path.rfind("/api/", 0) == 0) {
    api(*this, req, res);
  } else {
    serveStatic(ui_, req, res);
  }
}

Result<std::string> Server::Start() {
  if (token_.empty()) return err("random source failed");
  http_.set_payload_max_length(kMaxUpload);
  // Replies go out as headers and body in two writes; without this the
  // second waits for the client's delayed acknowledgement.
  http_.set_tcp_nodelay(true);
  // Every path of every method comes here: the library's router is only
  // the way to get the body read first. The headers go on before anything
  // else answers.
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Runs before the body is read: without the session a body beyond the
    // common limit is refused unread (the connection then closes), so only
    // the interface can make the server hold an archive-sized body.
    if (declaredLength(req) > kMaxBody && !sessionOk(req)) {
      fail(res, 413, "PAYLOAD_TOO_LARGE");
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that asks before sending its body hears the refusal first.
  http_.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (declaredLength(req) <= kMaxBody || sessionOk(req)) return 100;
    // The library writes this reply as it stands, before any handler runs.
    fail(res, 413, "PAYLOAD_TOO_LARGE");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Connection", "close");
    return 413;
  });
  auto all = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  // "." would not match an escaped line break in a path.
  const char* everything = "[\\s\\S]*";
  http_.Get(everything, all);
  http_.Post(everything, all);
  http_.Put(everything, all);
  http_.Patch(everything, all);
  http_.Delete(everything, all);
  http_.Options(everything, all);
  // Replies the library makes itself (a body too large, a request it cannot
  // read) get the same headers and the JSON error shape.
  http_.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    if (!res.has_header("X-Content-Type-Options")) res.set_header("X-Content-Type-Options", "nosniff");
    if (res.body.empty()) {
      // A body over the limit is told as such; any other request the
      // library cannot take (a request line too long, a bad header) is a
      // bad request.
      if (res.status == 413) fail(res, 413, req.path == kRestorePath ? "BACKUP_TOO_LARGE" : "PAYLOAD_TOO_LARGE");
      else fail(res, 400, "BAD_REQUEST");
    }
  });
  const int port = http_.bind_to_any_port("127.0.0.1");
  if (port <= 0) return err("listen tcp 127.0.0.1:0: cannot open the loopback listener");
  port_ = port;
  serving_ = std::thread([this] {
    http_.listen_after_bind();
    listenReturned_ = true;
  });
  return "http://127.0.0.1:" + std::to_string(port_) + "/?t=" + token_;
}

void Server::Stop() {
  if (serving_.joinable()) {
    // The library's stop does nothing until its accept loop runs: a server
    // stopped right after it started would otherwise serve on, and the join
    // would never return.
    while (!http_.is_running() && !listenReturned_) std::this_thread::yield();
    http_.stop();
    serving_.join();
  }
}

}  // namespace norvane::server
