// A real server on loopback for the HTTP-level tests: a fresh database in
// a temporary folder, the server started on a system-chosen port, and
// helpers that talk to it over real connections (cpp-httplib's client, or
// a raw socket when the exact bytes on the wire matter).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data_dir.h"
#include "server/server.h"
#include "store/store.h"
#include "support/db_helpers.h"
#include "support/loopback.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"
#include "sync/cloud_account.h"
#include "sync/syncer.h"
#include "sync/wake_queue.h"
#include "domain/open_shop.h"

namespace norvane::apitest {

// One reply as the client saw it; status -1 when no reply came.
struct Reply {
  int status = -1;
  std::string body;
  httplib::Headers headers;
  std::string failure;  // the client's error when no reply came

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  std::size_t headerCount(const std::string& name) const { return headers.count(name); }
  // The body as JSON; a parse failure is reported as a test failure and
  // gives a discarded value.
  nlohmann::json json() const {
    auto v = nlohmann::json::parse(body, nullptr, false);
    EXPECT_FALSE(v.is_discarded()) << "not JSON: " << body.substr(0, 200);
    return v;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Reply& r) {
  return os << "status " << r.status << " body " << r.body.substr(0, 300)
            << (r.failure.empty() ? "" : " failure " + r.failure);
}

// Makes the sync worker the server serves "sync/state" from, waiting on the
// server's wake-up queue; none when empty.
using SyncerFactory =
    std::function<std::shared_ptr<sync::Syncer>(std::shared_ptr<store::Store>, sync::WakeQueue&)>;

// The cloud account the server's routes read: what the environment would
// say, and the address used while none is stored.
struct CloudSetting {
  sync::CloudEnvironment environment;
  std::string defaultAddress = "https://cloud.norvane-software.dz";
};

// The machine fingerprint the server sends when pairing.
inline const std::string kServerFingerprint(64, 'e');

class LiveServer {
 public:
  explicit LiveServer(server::UiTree ui = {}, std::string version = "1.0.0",
                      const SyncerFactory& makeSyncer = {}, const CloudSetting& cloud = {}) {
    store_ = testing::openStore(dir_.file("norvane.db"));
    if (!store_) return;
    if (makeSyncer) syncer_ = makeSyncer(store_, wake_);
    accounts_ = std::make_shared<const sync::CloudAccounts>(store_, cloud.environment, cloud.defaultAddress);
    server_ = server::Server::NewServer(store_, syncer_, accounts_, kServerFingerprint, std::move(ui),
                                        std::move(version), wake_, [] { return app::backupDir(); });
    auto started = server_->Start();
    if (!started) {
      ADD_FAILURE() << "cannot start the server: " << started.error().text;
      return;
    }
    url_ = *started;
  }
  ~LiveServer() {
    if (server_) server_->Stop();
    if (syncer_) syncer_->Stop();
  }
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  store::Store& store() { return *store_; }
  server::Server& server() { return *server_; }
  // The worker from the factory, or null.
  sync::Syncer* syncer() { return syncer_.get(); }
  // The cloud account the server's routes read and change.
  const sync::CloudAccounts& accounts() const { return *accounts_; }
  // The queue this server's routes signal and its worker waits on.
  sync::WakeQueue& wake() { return wake_; }
  const std::string& url() const { return url_; }
  const std::string& token() const { return server_->token(); }
  int port() const { return server_->port(); }
  // The Host a client of this server sends: "127.0.0.1:PORT".
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  // Sends one request; `session` is the X-Session value, none when nullopt.
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::optional<std::string>& session,
             const httplib::Headers& extra = {}) const {
    httplib::Client client("127.0.0.1", port());
    // Generous: a 16 MiB body under Wine on a loaded machine can stall for
    // seconds, and a stall is not what these tests look at.
    client.set_connection_timeout(30, 0);
    client.set_read_timeout(60, 0);
    client.set_write_timeout(60, 0);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = extra;
    if (session) req.headers.emplace("X-Session", *session);
    if (!body.empty()) {
      req.body = body;
      if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/json");
    }
    Reply reply;
    if (auto res = client.send(req)) {
      reply.status = res->status;
      reply.body = res->body;
      reply.headers = res->headers;
    } else {
      reply.failure = httplib::to_string(res.error());
    }
    return reply;
  }

  // With the session.
  Reply call(const std::string& method, const std::string& path, const std::string& body = "",
             const httplib::Headers& extra = {}) const {
    return send(method, path, body, token(), extra);
  }
  // Without any session header.
  Reply anon(const std::string& method, const std::string& path,
             const std::string& body = "") const {
    return send(method, path, body, std::nullopt);
  }

  // Writes `request` as is on a new connection and returns every byte the
  // server sent until it closed the connection (or the timeout passed).
  std::string raw(const std::string& request) const {
    // Stops at the end of the first reply: the server may keep the
    // connection open for another request.
    return testing::exchangeOnLoopback(port(), request, replyComplete);
  }

 private:
  static bool replyComplete(const std::string& bytes) {
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = bytes.substr(0, end);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = head.find("\r\ncontent-length:");
    if (at == std::string::npos) return false;
    const std::size_t length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
    return bytes.size() >= end + 4 + length;
  }

  testing::TempDir dir_;
  sync::WakeQueue wake_;  // before the worker and the server, which hold it
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<sync::Syncer> syncer_;
  std::shared_ptr<const sync::CloudAccounts> accounts_;
  std::unique_ptr<server::Server> server_;
  std::string url_;
};

// A small interface tree whose bytes the tests know. It lives for the
// whole run, since the tree only views these bytes.
struct SampleUi {
  std::string index = "<!doctype html><title>Norvane</title><script src=\"/assets/x.js\"></script>\n";
  std::string js = "document.title = 'Norvane';\n";
  std::string css = "body{margin:0}\n";
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::string woff2 = std::string("wOF2\0\x01\x02\xff\r\n", 10);  // binary, NUL included
  std::string woff = std::string("wOFF\0\0\x80\x81", 8);

  server::UiTree tree() const {
    return server::UiTree{{"index.html", index},          {"assets/x.js", js},
                          {"assets/app.css", css},        {"assets/logo.svg", svg},
                          {"assets/font.woff2", woff2},   {"assets/font.woff", woff}};
  }
};

inline const SampleUi& sampleUi() {
  static const SampleUi ui;
  return ui;
}

inline bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A raw reply split into status, header lines and body.
struct RawReply {
  int status = -1;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;

  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& [k, v] : headers) n += sameNameIgnoringCase(k, name);
    return n;
  }
  std::string value(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (sameNameIgnoringCase(k, name)) return v;
    return {};
  }
};

inline RawReply parseRaw(const std::string& bytes) {
  RawReply r;
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos || bytes.rfind("HTTP/1.", 0) != 0) return r;
  const std::size_t sp = bytes.find(' ');
  r.status = std::atoi(bytes.c_str() + sp + 1);
  std::size_t pos = bytes.find("\r\n") + 2;
  while (pos < end) {
    const std::size_t eol = bytes.find("\r\n", pos);
    const std::string line = bytes.substr(pos, eol - pos);
    const std::size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.headers.emplace_back(line.substr(0, colon), value);
    pos = eol + 2;
  }
  r.body = bytes.substr(end + 4);
  return r;
}

}  // namespace norvane::apitest
