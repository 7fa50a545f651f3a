/*
 * Carries the loopback server from its token to its shutdown. NewServer builds the object around a
 * freshly drawn token, and Start gives the HTTP front three callbacks: admit judges a request by
 * its headers and sets its body limit, handle answers an admitted one, and the last shapes the
 * errors the front raises itself. handle sends "/api/" paths to the route table and other paths to
 * the embedded interface files. The port is known only once the front has started, and admit
 * compares Host and Origin with it.
 */
#include "server/server.h"

#include "backup/restore.h"
#include "crypto/primitives.h"
#include "server/api_reply.h"
#include "json/codec.h"
#include "server/routes.h"

namespace norvane::server {
namespace {

constexpr std::size_t kPublicBody = 4 * 1024;
constexpr std::size_t kApiBody = 1024 * 1024;
// Only a restore with the session may send an archive.
constexpr std::size_t kMaxUpload = backup::kMaxRestoreBytes;
constexpr char kRestorePath[] = "/api/backup/restore";

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool knownMethod(const std::string& m) {
  for (const char* k : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (m == k) return true;
  return false;
}

void commonHeaders(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
}

// Refused before the route: the code's own status, no body read.
http::Admission refusal(ErrorCode code, bool trusted = false) {
  return {httpStatus(code), std::string(wireText(code)), 0, trusted};
}

}  // namespace

std::string newSessionToken() {
  crypto::Bytes raw(24);
  // An empty token marks failure: Start then refuses to serve and sessionOk rejects every request.
  if (!crypto::randomBytes(raw)) return {};
  return crypto::toHex(raw);
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Differing bits pile up in diff and are never cleared, so one mismatch anywhere leaves it
  // nonzero: 'a' ^ 'b' is 0x61 ^ 0x62 = 0x03.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::unique_ptr<Server> Server::NewServer(std::shared_ptr<store::Store> store,
                                          std::shared_ptr<sync::Syncer> syncer,
                                          std::shared_ptr<const sync::CloudAccounts> accounts,
                                          std::string fingerprint, UiTree ui, std::string version,
                                          sync::WakeQueue& wake, std::function<std::string()> backupFolder) {
  // Must come before store is moved below: the substitute account shares the same store.
  if (!accounts) accounts = std::make_shared<const sync::CloudAccounts>(store, sync::CloudEnvironment{}, "");
  return std::unique_ptr<Server>(new Server(std::move(store), std::move(syncer), std::move(accounts),
                                            std::move(fingerprint), std::move(ui), std::move(version), wake,
                                            std::move(backupFolder), newSessionToken()));
}

Server::Server(std::shared_ptr<store::Store> store, std::shared_ptr<sync::Syncer> syncer,
               std::shared_ptr<const sync::CloudAccounts> accounts, std::string fingerprint, UiTree ui,
               std::string version, sync::WakeQueue& wake, std::function<std::string()> backupFolder,
               std::string token)
    : store_(std::move(store)), syncer_(std::move(syncer)), accounts_(std::move(accounts)),
      fingerprint_(std::move(fingerprint)), ui_(std::move(ui)), version_(std::move(version)), wake_(wake),
      backupFolder_(std::move(backupFolder)), token_(std::move(token)) {
  // Takes the fields, since the parameters of the same names have been moved from by now.
  recovery_.useAccount(accounts_, fingerprint_);
}

Server::~Server() {
  // Serving stops first; in the other order a request could still reach the recovery after its
  // end.
  Stop();
  recovery_.end();
}

bool Server::sessionOk(const httplib::Request& req) const {
  const std::string given = req.get_header_value("X-Session");
  // A missing header reads as an empty string, which would equal an empty token; hence the first
  // test.
  return !token_.empty() && constantTimeEquals(given, token_);
}

http::Admission Server::admit(const httplib::Request& req) const {
  const std::string port = std::to_string(port_.load());
  const std::string host = lowerAscii(req.get_header_value("Host"));
  // get_header_value gives one value only, so a repeated Host is refused by the count. With port
  // 5000, "LOCALHOST:5000" passes and a bare "localhost" does not.
  if (req.get_header_value_count("Host") != 1 || (host != "127.0.0.1:" + port && host != "localhost:" + port))
    return refusal(ErrorCode::kFORBIDDEN_HOST);
  // A request without Origin passes; "null" is a value like any other and is refused.
  if (req.has_header("Origin")) {
    const std::string origin = lowerAscii(req.get_header_value("Origin"));
    if (req.get_header_value_count("Origin") != 1 ||
        (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port))
      return refusal(ErrorCode::kFORBIDDEN_ORIGIN);
  }
  const bool apiPath = req.path.rfind("/api/", 0) == 0;
  // Dropping five characters turns "/api/status" into "status"; the test before it guarantees they
  // are there.
  const bool open = !apiPath || isPublicRoute(std::string_view(req.path).substr(5));
  if (!open && !sessionOk(req)) return refusal(ErrorCode::kNO_SESSION);
  if (!knownMethod(req.method)) return refusal(ErrorCode::kBAD_REQUEST);
  // Told to the front, which never closes such a request's connection for room.
  const bool withSession = !open || sessionOk(req);
  if (req.method == "POST" && req.path == kRestorePath) {
    // Said before an upload of up to 256 MiB is read for nothing; the
    // route's own gate stays the one that decides.
    if (restoreGate_.held()) return refusal(ErrorCode::kRESTORE_RUNNING, withSession);
    // Status 0 admits the request, with the error code that belongs to its body limit.
    return {0, std::string(wireText(ErrorCode::kBACKUP_TOO_LARGE)), kMaxUpload, withSession};
  }
  return {0, std::string(wireText(ErrorCode::kPAYLOAD_TOO_LARGE)), open ? kPublicBody : kApiBody, withSession};
}

void Server::handle(const httplib::Request& req, httplib::Response& res) {
  commonHeaders(res);
  if (req.path.rfind("/api/", 0) == 0) {
    // Counted before anything is built from it.
    if (!req.body.empty() && req.get_header_value("Content-Type") != "application/zip" &&
        json::deeperThan(req.body)) {
      // Archives labelled exactly "application/zip" skip the depth count; a body without a
      // Content-Type is still counted.
      fail(res, ErrorCode::kBAD_REQUEST);
      return;
    }
    api(*this, req, res);
  } else {
    serveStatic(ui_, req, res);
  }
}

Result<std::string> Server::Start() {
  if (token_.empty()) return err("random source failed");
  front_ = std::make_unique<http::HttpFront>(
      [this](const httplib::Request& req) { return admit(req); },
      [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); },
      [](httplib::Response& res, int status, const std::string& message) {
        commonHeaders(res);
        fail(res, status, message);
      });
  const int port = front_->start();
  if (port <= 0) return err("listen tcp 127.0.0.1:0: cannot open the loopback listener");
  // Stored before the address is returned, so a client that follows it is compared with the real
  // port.
  port_ = port;
  return "http://127.0.0.1:" + std::to_string(port) + "/?t=" + token_;
}

void Server::Stop() {
  // front_ is null if Start was never called or had no token; the destructor comes through here
  // too.
  if (front_) front_->stop();
}

}  // namespace norvane::server
