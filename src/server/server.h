// The local API and interface server: IPv4 loopback, a port the system
// picks, and a session token drawn afresh at every start. Requests run in
// parallel on the HTTP library's worker threads; the fields are read-only
// once started, so handlers share them without a lock.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <atomic>
#include <thread>

#include "server/static_files.h"
#include "store/error.h"
#include "store/store.h"

namespace norvane::sync {
class Syncer;
}

namespace norvane::server {

class Server {
 public:
  // Draws the session token and fills the fields; opens nothing. syncer
  // may be null (tests): "sync/state" then answers an empty state.
  static std::unique_ptr<Server> NewServer(std::shared_ptr<store::Store> store,
                                           std::shared_ptr<sync::Syncer> syncer, UiTree ui,
                                           std::string version);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens 127.0.0.1 on a system-chosen port, starts serving in the
  // background and returns "http://127.0.0.1:PORT/?t=TOKEN". Call once.
  Result<std::string> Start();

  // Stops serving and waits for the serving thread (tests; the program
  // itself serves until the process ends).
  void Stop();

  const std::string& token() const { return token_; }
  int port() const { return port_; }
  store::Store& store() const { return *store_; }
  // The sync worker, or null.
  sync::Syncer* syncer() const { return syncer_.get(); }
  const std::string& version() const { return version_; }

  // True when the request's "X-Session" equals the token; the comparison
  // time does not depend on where a difference lies.
  bool sessionOk(const httplib::Request& req) const;

 private:
  Server(std::shared_ptr<store::Store> store, std::shared_ptr<sync::Syncer> syncer, UiTree ui,
         std::string version, std::string token);
  void handle(const httplib::Request& req, httplib::Response& res);

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<sync::Syncer> syncer_;
  UiTree ui_;
  std::string version_;
  std::string token_;
  int port_ = 0;
  httplib::Server http_;
  std::thread serving_;
  std::atomic<bool> listenReturned_{false};
};

// A token as the server draws it: 24 random bytes as 48 lowercase hex digits.
std::string newSessionToken();

// Byte-for-byte equality that visits every byte whatever the outcome.
bool constantTimeEquals(const std::string& a, const std::string& b);

}  // namespace norvane::server
