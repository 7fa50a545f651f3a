// Bringing the shop back from its cloud account while the program runs
// (the first-run screen, or the settings card over a store with repairs):
// the recovery runs on a thread of the Server's own and the interface
// follows it by asking its state.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "backup/cloud_recovery.h"
#include "backup/restore.h"
#include "base/error.h"
#include "sync/cloud_account.h"
#include "sync/cloud_export.h"

namespace norvane::server {

class Server;

// One recovery at a time, each on a thread of its own, which the owner's
// end cancels (nothing is written once cancelled) and waits for. The
// thread holds the restore gate's pass for its whole run and lets it go
// before its outcome shows. Safe from any thread.
class CloudRecoveryTask {
 public:
  struct State {
    std::string state = "idle";  // "idle", "running", "done" or "failed"
    std::int64_t received = 0, total = 0;
    std::string error;  // a code, when failed
    std::int64_t repairs = 0;  // when done
  };
  using Job = std::function<Result<backup::RecoveryOutcome>(const backup::RestoreGate::Pass&, sync::ExportProgress&,
                                                            std::stop_token)>;

  CloudRecoveryTask() = default;
  ~CloudRecoveryTask() { end(); }
  CloudRecoveryTask(const CloudRecoveryTask&) = delete;
  CloudRecoveryTask& operator=(const CloudRecoveryTask&) = delete;

  // The account the recovery keeps and the fingerprint pairing sends.
  void useAccount(std::shared_ptr<const sync::CloudAccounts> accounts, std::string fingerprint);
  std::shared_ptr<const sync::CloudAccounts> accounts() const;
  std::string fingerprint() const;

  // Runs job with pass held; the state is "running" from now on. The
  // caller's pass proves no other recovery runs. After end(), the state
  // becomes "failed" with RECOVERY_CANCELLED and nothing runs.
  void start(backup::RestoreGate::Pass pass, Job job);
  State state() const;
  // Cancels a recovery in progress and waits for its thread.
  void end();

 private:
  std::mutex threadMu_;  // start and end, one at a time
  mutable std::mutex mu_;
  bool ended_ = false;
  std::shared_ptr<const sync::CloudAccounts> accounts_;
  std::string fingerprint_;
  State state_;
  sync::ExportProgress progress_;
  std::jthread thread_;
};

// POST "cloud/recover" {"address","code"}: 202 {"ok":true} once the
// recovery has started; 400 "ADDRESS_INVALID" or "PAIRING_CODE_INVALID"
// before anything is sent, 409 "RESTORE_RUNNING" while a restore or a
// recovery runs.
void postCloudRecover(Server& server, const httplib::Request& req, httplib::Response& res);

// GET "cloud/recover": {"state","received","total","error"} and, when
// done, "repairs" (restored). "error" is one of PAIRING_CODE_INVALID,
// PAIRING_CODE_EXPIRED, CLOUD_UNREACHABLE, CLOUD_REFUSED, EXPORT_INVALID,
// RESTORE_RUNNING, or the database's; "" unless failed.
void getCloudRecover(Server& server, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
