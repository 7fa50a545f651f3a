#include "server/server.h"

#include "crypto/primitives.h"
#include "server/http_reply.h"
#include "server/routes.h"

namespace norvane::server {

// Bodies far larger than any the interface sends are refused early rather
// than held in memory.
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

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
  if (req.path.rfind("/api/", 0) == 0) {
    api(*this, req, res);
  } else {
    serveStatic(ui_, req, res);
  }
}

Result<std::string> Server::Start() {
  if (token_.empty()) return err("random source failed");
  http_.set_payload_max_length(kMaxBody);
  // Replies go out as headers and body in two writes; without this the
  // second waits for the client's delayed acknowledgement.
  http_.set_tcp_nodelay(true);
  // Every path of every method comes here: the library's router is only
  // the way to get the body read first. The headers go on before anything
  // else answers.
  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    return httplib::Server::HandlerResponse::Unhandled;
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
  http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    if (!res.has_header("X-Content-Type-Options")) res.set_header("X-Content-Type-Options", "nosniff");
    if (res.body.empty()) {
      // A body over the limit is told as such; any other request the
      // library cannot take (a request line too long, a bad header) is a
      // bad request.
      if (res.status == 413) fail(res, 413, "PAYLOAD_TOO_LARGE");
      else fail(res, 400, "BAD_REQUEST");
    }
  });
  const int port = http_.bind_to_any_port("127.0.0.1");
  if (port <= 0) return err("listen tcp 127.0.0.1:0: cannot open the loopback listener");
  port_ = port;
  serving_ = std::thread([this] { http_.listen_after_bind(); });
  return "http://127.0.0.1:" + std::to_string(port_) + "/?t=" + token_;
}

void Server::Stop() {
  if (serving_.joinable()) {
    http_.stop();
    serving_.join();
  }
}

}  // namespace norvane::server
