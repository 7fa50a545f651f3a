// Turns an empty process into a running shop: binds the database to the
// machine, opens it, starts the local server, the sync worker and the daily
// backup. Called once, on the main thread, after the single-instance check.
// The values the running parts share are made here and handed to them: the
// wake-up queue between the API and the sync worker, and the cloud account
// (NORVANE_SERVER and NORVANE_TOKEN read from the environment once).
#pragma once

#include <memory>
#include <string>

#include "backup/backup.h"
#include "base/error.h"
#include "server/server.h"
#include "server/static_files.h"
#include "store/store.h"
#include "sync/cloud_account.h"
#include "sync/syncer.h"
#include "norvane_version.h"
#include "sync/wake_queue.h"

namespace norvane::app {

// The version of project() in CMakeLists.txt.
inline constexpr char kVersion[] = NORVANE_VERSION;

// The live objects of a running program. The worker and the backup task
// run until Shutdown or the App's end.
struct App {
  // First, so it outlives the worker and the server that hold it.
  std::unique_ptr<sync::WakeQueue> Wake;
  std::shared_ptr<store::Store> Store;
  std::shared_ptr<const sync::CloudAccounts> Accounts;  // the worker's and the server's
  std::shared_ptr<sync::Syncer> Syncer;      // already started
  std::unique_ptr<server::Server> Server;    // already listening
  std::string FP;                            // the machine fingerprint, 64 hex digits
  std::unique_ptr<backup::DailyBackup> Backup;  // already running
};

struct Started {
  App app;
  std::string url;  // the interface address, with the session token
};

// On success the App and the interface address; on failure the error of
// the step that failed, with nothing left running (a store opened by then
// is closed). With restoreFirst, the bundle (an archive already checked)
// becomes the store's contents before the server, the worker and the daily
// backup start, so no day's archive of the empty store can replace the one
// being restored.
Result<Started> Bootstrap(server::UiTree ui, const std::string& version,
                          const backup::Bundle* restoreFirst = nullptr);

// The database file in the data folder.
std::string databasePath();

// How every way out of the program ends, within the few seconds Windows
// gives at log-off: a recovery from the cloud not yet written is dropped
// (one writing ends its transaction first), the sync worker stops (a push in flight is cancelled,
// unsent rows stay in the outbox), then the daily backup (one in progress
// is finished, never left half-written), then the store closes, which
// checkpoints it and leaves no -wal file. The server keeps answering, with
// errors once the store is closed. A second call does nothing more.
Status Shutdown(App& app);

}  // namespace norvane::app
