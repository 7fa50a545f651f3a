/*
 * Builds the running program as a chain: the fingerprint gives the key, the key opens the store,
 * and the store, accounts and wake queue go to the syncer and then the server. A failed step
 * returns its error, closing the store if it was open. Shutdown ends the background work first and
 * closes the shared store last.
 */
#include "app/bootstrap.h"

#include "app/data_dir.h"
#include "app/cloud_url.h"
#include "backup/restore.h"
#include "platform/folders.h"
#include "store/machine_key.h"
#include "domain/open_shop.h"

namespace norvane::app {

std::string databasePath() { return platform::joinPath({DataDir(), kDatabaseFile}); }

Result<Started> Bootstrap(server::UiTree ui, const std::string& version, const backup::Bundle* restoreFirst) {
  Started s;
  s.app.FP = store::MachineFingerprint();
  const std::string key = store::DBKey(s.app.FP);
  auto opened = domain::OpenShop(databasePath(), key);
  if (!opened) return std::unexpected(opened.error());
  s.app.Store = std::move(*opened);
  if (restoreFirst) {
    if (auto done = backup::RestoreBundle(*s.app.Store, *restoreFirst, backupDir()); !done) {
      s.app.Store->Close();
      return std::unexpected(done.error());
    }
  }

  // The syncer and the server both receive a reference to this queue, so it must exist before
  // them; on the heap, its address holds when the App is moved to the caller.
  s.app.Wake = std::make_unique<sync::WakeQueue>();
  s.app.Accounts = std::make_shared<const sync::CloudAccounts>(s.app.Store, cloudEnvironment(), kDefaultCloudBaseURL);
  s.app.Syncer = sync::Syncer::NewSyncer(s.app.Store, s.app.Accounts, version, s.app.FP, *s.app.Wake);

  s.app.Server = server::Server::NewServer(s.app.Store, s.app.Syncer, s.app.Accounts, s.app.FP, std::move(ui),
                                           version, *s.app.Wake, [] { return backupDir(); });
  auto url = s.app.Server->Start();
  if (!url) {
    s.app.Store->Close();
    return std::unexpected(url.error());
  }
  s.url = *url;

  // Started only once the server listens, so a failed server start has no worker to stop.
  s.app.Syncer->Start();
  s.app.Backup = std::make_unique<backup::DailyBackup>(s.app.Store, [] { return backupDir(); });
  return s;
}

Status Shutdown(App& app) {
  // A recovery not yet written is dropped; one writing ends its transaction.
  if (app.Server) app.Server->endCloudRecovery();
  if (app.Syncer) app.Syncer->Stop();
  if (app.Backup) app.Backup->Stop();
  return app.Store ? app.Store->Close() : Status{};
}

}  // namespace norvane::app
