// The sync indicator's state, the on-demand backup and restoring one.
#pragma once

#include <httplib.h>

namespace norvane::server {

class Server;

// "sync/state": the worker's SyncState (public, polled by the interface).
void anySyncState(Server& server, const httplib::Request& req, httplib::Response& res);

// POST "backup/now": today's archive in the backup folder; 200 {"ok", "path"}
// or 400 with the error's text.
void postBackupNow(Server& server, const httplib::Request& req, httplib::Response& res);

// GET "backup/list": {"items": [{"name", "size", "at", "repairs",
// "safety"}]}, the program's archives in the backup folder, newest first;
// "repairs" is null for an archive whose meta.json cannot be read, "safety"
// true for one written before a restore. Each archive is opened once while
// it stays the same (Server::archiveMetas).
void getBackupList(Server& server, const httplib::Request& req, httplib::Response& res);

// POST "backup/restore": the body is {"name": <a name of the list>} or, with
// Content-Type application/zip, the archive itself. 200 {"ok", "repairs",
// "safety"}; 400 "BACKUP_INVALID" for an archive that is refused, 404
// "BACKUP_NOT_FOUND" for a name that is not in the list, 413
// "BACKUP_TOO_LARGE", 409 "RESTORE_RUNNING" while another restore runs
// (before anything is read); nothing changes on any of them.
void postBackupRestore(Server& server, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
