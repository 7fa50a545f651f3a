#include "server/backup_sync_routes.h"

#include "backup/backup.h"
#include "backup/restore.h"
#include "server/api_reply.h"
#include "server/server.h"
#include "sync/syncer.h"

namespace norvane::server {

void anySyncState(Server& s, const httplib::Request&, httplib::Response& res) {
  const sync::SyncState state = s.syncer() ? s.syncer()->State() : sync::SyncState{};
  writeJSON(res, 200, sync::syncStateToJson(state));
}

void postBackupNow(Server& s, const httplib::Request&, httplib::Response& res) {
  auto written = backup::BackupAuto(s.store(), s.backupFolder());
  if (!written) {
    fail(res, 400, written.error().text);
    return;
  }
  writeJSON(res, 200, json::Map{{"ok", true}, {"path", *written}});
}

void getBackupList(Server& s, const httplib::Request&, httplib::Response& res) {
  json::Object items = json::Object::array();
  for (const backup::ArchiveListing& a : backup::listArchives(s.backupFolder(), &s.archiveMetas())) {
    json::Object item;
    item["name"] = a.name;
    item["size"] = static_cast<std::int64_t>(a.size);
    item["at"] = a.at;
    item["repairs"] = a.repairs ? json::Object(*a.repairs) : json::Object(nullptr);
    item["safety"] = a.safety;
    items.push_back(std::move(item));
  }
  json::Object out;
  out["items"] = std::move(items);
  writeJSON(res, 200, out);
}

void postBackupRestore(Server& s, const httplib::Request& req, httplib::Response& res) {
  const auto pass = s.restoreGate().tryEnter();
  if (!pass) {
    fail(res, ErrorCode::kRESTORE_RUNNING);
    return;
  }
  const std::string folder = s.backupFolder();
  const std::string type = req.get_header_value("Content-Type");
  const bool zip = type.starts_with("application/zip");
  Result<std::string> named;
  if (!zip) {
    const RequestBody body(req);
    const auto name = body.reader().text("name");
    if (!name) {
      fail(res, ErrorCode::kBACKUP_NAME_REQUIRED);
      return;
    }
    named = backup::readNamedArchive(folder, *name);
    if (!named) {
      if (named.error().is(ErrorCode::kBACKUP_TOO_LARGE)) fail(res, ErrorCode::kBACKUP_TOO_LARGE);
      else fail(res, ErrorCode::kBACKUP_NOT_FOUND);
      return;
    }
  } else if (req.body.size() > backup::kMaxRestoreBytes) {
    fail(res, ErrorCode::kBACKUP_TOO_LARGE);
    return;
  }
  auto done = backup::RestoreArchive(s.store(), zip ? std::string_view(req.body) : std::string_view(*named), folder);
  if (!done) {
    // A refused archive answers its bare code: the reason after it is the
    // reader's detail, not something the shop can act on.
    if (done.error().is(ErrorCode::kBACKUP_INVALID)) fail(res, ErrorCode::kBACKUP_INVALID);
    else fail(res, 400, done.error().text);
    return;
  }
  s.Kick();
  writeJSON(res, 200, json::Map{{"ok", true}, {"repairs", done->repairs}, {"safety", done->safety}});
}

}  // namespace norvane::server
