#include "server/backup_sync_routes.h"

#include "app/data_dir.h"
#include "backup/backup.h"
#include "server/http_reply.h"
#include "server/server.h"
#include "sync/syncer.h"

namespace norvane::server {

void syncState(Server& s, const httplib::Request&, httplib::Response& res) {
  const sync::SyncState state = s.syncer() ? s.syncer()->State() : sync::SyncState{};
  writeJSON(res, 200, sync::syncStateToJson(state));
}

void backupNow(Server& s, const httplib::Request&, httplib::Response& res) {
  auto written = backup::BackupAuto(s.store(), app::backupDir());
  if (!written) {
    fail(res, 400, written.error().text);
    return;
  }
  writeJSON(res, 200, json::Map{{"ok", true}, {"path", *written}});
}

}  // namespace norvane::server
