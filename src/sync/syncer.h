// The background worker that pushes the outbox to the cloud, one way, in
// batches of 200: at start, on every timer tick (45 seconds) and whenever
// the API signals a change through the wake-up queue. Its small status
// (online, last refusal, whether a cloud account is set) is what the interface's sync indicator shows.
//
// Locks: mu_ guards the status fields only, for single reads and writes; it
// is never held with the store lock nor across a request. The store lock is
// taken only inside the outbox operations and the account's read (the
// key-value table), never across a request, so the API keeps saving during
// a push.
//
// A cloud address the client refuses (clear-text http:// to another
// computer) keeps the worker offline with that refusal as its error; the
// token is never sent there.
//
// The account (the service's address and the access token,
// sync/cloud_account.h) is read at the start of every cycle, so a PC
// connected or disconnected meanwhile needs no restart; a cycle keeps the
// account it started with. The token is a secret: it goes into the
// request body and nowhere else (not into the status, not into any reply).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "json/codec.h"
#include "store/store.h"
#include "sync/cloud_account.h"
#include "sync/cloud_client.h"
#include "sync/wake_queue.h"

namespace norvane::sync {

inline constexpr int kBatchSize = 200;
inline constexpr std::chrono::milliseconds kSyncPeriod = std::chrono::seconds(45);

struct SyncState {
  bool Online = false;
  std::int64_t Pending = 0;
  std::string LastSync;  // always written, empty before the first accepted push
  std::string Error;     // left out when empty
  // Whether an access token is set: a shop without a cloud account is not
  // "offline", its data simply stay on this PC. Says nothing of the token.
  bool Cloud = false;
  // Whether the worker has tried the cloud since the program started: until
  // then "not online" is no news, and the interface stays quiet.
  bool Attempted = false;
};

json::Object syncStateToJson(const SyncState& s);

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

class Syncer {
 public:
  // Not started: offline, no error. accounts says where to push and with
  // which token; version goes into every request (sync/cloud_client.h).
  // wake is the queue the API signals, which must outlive the worker;
  // period the timer's and limit each request's (tests shorten them). now
  // is the clock the timer counts on, the steady clock when empty; a test
  // that moves its own clock nudges the queue so the loop looks at it.
  static std::shared_ptr<Syncer> NewSyncer(std::shared_ptr<store::Store> store,
                                           std::shared_ptr<const CloudAccounts> accounts, std::string version,
                                           std::string fp, WakeQueue& wake,
                                           std::chrono::milliseconds period = kSyncPeriod,
                                           std::chrono::milliseconds limit = kCloudTimeLimit,
                                           SteadyNow now = {});
  ~Syncer();
  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;

  // Starts the loop on its own thread; later calls do nothing.
  void Start();
  // Ends the loop (a request in flight is cancelled) and waits for it. The
  // program calls it at shut-down (app::Shutdown), before the store closes;
  // once stopped, the worker does not start again.
  void Stop();

  // One push cycle, on the caller's thread (tests; not while the loop runs,
  // since cycles must not overlap).
  void tick() { pushAll(std::stop_token{}); }

  // The status with the outbox's count and the last accepted push.
  SyncState State();

  // Cycles finished so far, for tests and diagnostics.
  std::uint64_t cycles() const { return cycles_.load(); }

 private:
  Syncer(std::shared_ptr<store::Store> store, std::shared_ptr<const CloudAccounts> accounts,
         std::string version, std::string fp, WakeQueue& wake, std::chrono::milliseconds period,
         std::chrono::milliseconds limit, SteadyNow now);

  void loop(std::stop_token stop);
  void pushAll(std::stop_token stop);
  void setOnline(bool online);
  void setErr(std::string text);
  // Not connected: nothing to be online with, no refusal to show.
  void setIdle();

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<const CloudAccounts> accounts_;
  const std::string version_;
  const std::string fp_;
  WakeQueue& wake_;
  const std::chrono::milliseconds period_;
  const std::chrono::milliseconds limit_;
  const SteadyNow now_;

  std::mutex mu_;  // online_, lastErr_, running_, attempted_
  bool online_ = false;
  std::string lastErr_;
  bool running_ = false;
  bool attempted_ = false;

  std::atomic<std::uint64_t> cycles_{0};
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace norvane::sync
