#include "server/cloud_recover_routes.h"

#include <optional>
#include <utility>

#include "server/api_reply.h"
#include "server/server.h"
#include "sync/cloud_client.h"
#include "sync/pairing.h"

namespace norvane::server {
namespace {

// The code an error starts with ("EXPORT_INVALID: page 2 ..." gives
// "EXPORT_INVALID"); any other text (the database's) as it is.
std::string codeOf(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string head = text.substr(0, colon);
  if (head.empty()) return text;
  for (char c : head)
    if (!((c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9'))) return text;
  return head;
}

}  // namespace

void CloudRecoveryTask::useAccount(std::shared_ptr<const sync::CloudAccounts> accounts, std::string fingerprint) {
  std::lock_guard lock(mu_);
  accounts_ = std::move(accounts);
  fingerprint_ = std::move(fingerprint);
}

std::shared_ptr<const sync::CloudAccounts> CloudRecoveryTask::accounts() const {
  std::lock_guard lock(mu_);
  return accounts_;
}

std::string CloudRecoveryTask::fingerprint() const {
  std::lock_guard lock(mu_);
  return fingerprint_;
}

void CloudRecoveryTask::start(backup::RestoreGate::Pass pass, Job job) {
  std::lock_guard threads(threadMu_);
  // The last run has let its pass go, since the caller holds one: at most
  // its last step is left.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mu_);
    if (ended_) {
      state_ = State{"failed", 0, 0, "RECOVERY_CANCELLED", 0};
      return;
    }
    state_ = State{"running", 0, 0, "", 0};
    progress_.received.store(0);
    progress_.total.store(0);
  }
  thread_ = std::jthread([this, pass = std::move(pass), job = std::move(job)](std::stop_token stop) mutable {
    std::optional<backup::RestoreGate::Pass> held(std::move(pass));
    const Result<backup::RecoveryOutcome> outcome = job(*held, progress_, stop);
    // Whoever sees the outcome may start another at once.
    held.reset();
    std::lock_guard lock(mu_);
    state_.received = progress_.received.load();
    state_.total = progress_.total.load();
    if (outcome) {
      state_.state = "done";
      state_.repairs = outcome->repairs;
    } else {
      state_.state = "failed";
      state_.error = codeOf(outcome.error().text);
    }
  });
}

CloudRecoveryTask::State CloudRecoveryTask::state() const {
  std::lock_guard lock(mu_);
  State s = state_;
  if (s.state == "running") {
    s.received = progress_.received.load();
    s.total = progress_.total.load();
  }
  return s;
}

void CloudRecoveryTask::end() {
  std::lock_guard threads(threadMu_);
  {
    std::lock_guard lock(mu_);
    ended_ = true;
  }
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void postCloudRecover(Server& s, const httplib::Request& req, httplib::Response& res) {
  const RequestBody body(req);
  const json::Reader in = body.reader();
  auto address = sync::checkServiceAddress(in.text("address").value_or(""));
  if (!address) {
    fail(res, ErrorCode::kADDRESS_INVALID);
    return;
  }
  const auto code = sync::normalizePairingCode(in.text("code").value_or(""));
  if (!code) {
    fail(res, ErrorCode::kPAIRING_CODE_INVALID);
    return;
  }
  auto pass = s.restoreGate().tryEnter();
  if (!pass) {
    fail(res, ErrorCode::kRESTORE_RUNNING);
    return;
  }
  CloudRecoveryTask& task = s.cloudRecovery();
  auto accounts = task.accounts();
  auto job = [&s, accounts, fingerprint = task.fingerprint(), address = std::move(*address), code = *code](
                 const backup::RestoreGate::Pass& pass, sync::ExportProgress& progress,
                 std::stop_token stop) -> Result<backup::RecoveryOutcome> {
    const sync::CloudClient client(s.version(), address, backup::kRecoveryExchangeLimit);
    auto outcome = backup::RecoverFromCloud(s.store(), *accounts, client, fingerprint, code, s.backupFolder(),
                                            pass, &progress, stop);
    // The restored records are queued for the cloud, as after any restore.
    if (outcome) s.Kick();
    return outcome;
  };
  task.start(std::move(*pass), std::move(job));
  writeJSON(res, 202, json::Map{{"ok", true}});
}

void getCloudRecover(Server& s, const httplib::Request&, httplib::Response& res) {
  const CloudRecoveryTask::State st = s.cloudRecovery().state();
  json::Object out;
  out["state"] = st.state;
  out["received"] = st.received;
  out["total"] = st.total;
  out["error"] = st.error;
  if (st.state == "done") out["repairs"] = st.repairs;
  writeJSON(res, 200, out);
}

}  // namespace norvane::server
