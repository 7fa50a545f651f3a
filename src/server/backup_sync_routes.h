// The sync indicator's state and the on-demand backup.
#pragma once

#include <httplib.h>

namespace norvane::server {

class Server;

// "sync/state": the worker's SyncState (public, polled by the interface).
void syncState(Server& server, const httplib::Request& req, httplib::Response& res);

// POST "backup/now": today's archive in the backup folder; 200 {"ok", "path"}
// or 400 with the error's text.
void backupNow(Server& server, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
