// The local API and interface server: IPv4 loopback, a port the system
// picks, and a session token drawn afresh at every start. Requests run in
// parallel on the connection threads of http/http_front.h; the fields are
// read-only once started, so handlers share them without a lock, except
// the session's PIN gate, the restore and connect gates and the archive
// cache, which guard themselves.
//
// Before any body is read, in this order (the admission this server gives
// the HTTP layer): a Host other than this server's
// own address (127.0.0.1:PORT or localhost:PORT) and an Origin other than
// http:// + that address get 403 (no other page may speak to it); an /api/
// path that needs the session gets 401 without it; an unknown method 400.
// Then, while a PIN is set and the session has not proved it, every route
// but the public ones and "session/lock" answers 423 "PIN_REQUIRED"
// (server/pin_gate.h).
// Body limits: the public routes and the interface files 4 KiB, the other
// routes 1 MiB, a backup restore 256 MiB. A JSON body nested deeper than
// json::kMaxDepth gets 400.
#pragma once

#include <httplib.h>

#include "http/http_front.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "backup/restore.h"
#include "base/error.h"
#include "server/cloud_recover_routes.h"
#include "server/pin_gate.h"
#include "server/static_files.h"
#include "store/store.h"
#include "sync/cloud_account.h"
#include "sync/wake_queue.h"

namespace norvane::sync {
class Syncer;
}

namespace norvane::server {

class Server {
 public:
  // Draws the session token and fills the fields; opens nothing. syncer
  // may be null (tests): "sync/state" then answers an empty state.
  // accounts is the cloud account the worker pushes with (the cloud
  // routes read and change it); null gives one without an environment or
  // a default address. fingerprint is the machine's, sent when pairing.
  // wake is the queue the sync worker waits on; it must outlive the server.
  // backupFolder gives the folder of the backup routes at each request.
  static std::unique_ptr<Server> NewServer(std::shared_ptr<store::Store> store,
                                           std::shared_ptr<sync::Syncer> syncer,
                                           std::shared_ptr<const sync::CloudAccounts> accounts,
                                           std::string fingerprint, UiTree ui, std::string version,
                                           sync::WakeQueue& wake, std::function<std::string()> backupFolder);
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
  // The backup routes' folder, computed afresh.
  std::string backupFolder() const { return backupFolder_(); }
  // What the backup routes share: one restore at a time, and what listings
  // have read of each archive.
  backup::RestoreGate& restoreGate() const { return restoreGate_; }
  backup::ArchiveMetaCache& archiveMetas() const { return archiveMetas_; }
  // The shop's cloud account on this PC, and the machine's fingerprint.
  const sync::CloudAccounts& cloudAccounts() const { return *accounts_; }
  const std::string& fingerprint() const { return fingerprint_; }
  // One connection to a cloud account at a time (the same kind of gate
  // as restores').
  backup::RestoreGate& connectGate() const { return connectGate_; }

  // Wakes the sync worker without waiting; a pending signal absorbs this one.
  void Kick() const { wake_.send(); }

  // True when the request's "X-Session" equals the token; the comparison
  // time does not depend on where a difference lies.
  bool sessionOk(const httplib::Request& req) const;

  // Whether the session has proved the PIN; shared by every connection.
  PinGate& pinGate() { return pinGate_; }

  // The recovery from the cloud account, and what it needs of the program:
  // the account it keeps and the machine's fingerprint (the server's own
  // unless a test gives others). endCloudRecovery cancels one in progress and waits for it
  // (before the store closes); the server's end does too.
  CloudRecoveryTask& cloudRecovery() const { return recovery_; }
  void useCloudAccount(std::shared_ptr<const sync::CloudAccounts> accounts, std::string fingerprint) {
    recovery_.useAccount(std::move(accounts), std::move(fingerprint));
  }
  void endCloudRecovery() { recovery_.end(); }

 private:
  Server(std::shared_ptr<store::Store> store, std::shared_ptr<sync::Syncer> syncer,
         std::shared_ptr<const sync::CloudAccounts> accounts, std::string fingerprint, UiTree ui,
         std::string version, sync::WakeQueue& wake, std::function<std::string()> backupFolder,
         std::string token);
  http::Admission admit(const httplib::Request& req) const;
  void handle(const httplib::Request& req, httplib::Response& res);

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<sync::Syncer> syncer_;
  std::shared_ptr<const sync::CloudAccounts> accounts_;
  std::string fingerprint_;
  UiTree ui_;
  std::string version_;
  sync::WakeQueue& wake_;
  std::function<std::string()> backupFolder_;
  mutable backup::RestoreGate restoreGate_;
  mutable backup::ArchiveMetaCache archiveMetas_;
  mutable backup::RestoreGate connectGate_;
  std::string token_;
  std::atomic<int> port_{0};  // read by connection threads
  PinGate pinGate_;
  mutable CloudRecoveryTask recovery_;  // ended in ~Server, before the rest goes
  std::unique_ptr<http::HttpFront> front_;  // last: stopped before the rest goes
};

// A token as the server draws it: 24 random bytes as 48 lowercase hex digits.
std::string newSessionToken();

// Byte-for-byte equality that visits every byte whatever the outcome.
bool constantTimeEquals(const std::string& a, const std::string& b);

}  // namespace norvane::server
