// The routes under "repairs/": one repair and the workshop's actions on it.
#pragma once

#include <httplib.h>

#include <string_view>

namespace norvane::server {

class Server;

// rest is the path after "repairs/". The first piece is the repair id, the
// second the action, the third the line to remove. 405 "METHOD" only on the
// repair itself; every other shape that matches nothing is 404 "NOT_FOUND".
void repairSub(Server& server, std::string_view rest, const httplib::Request& req,
               httplib::Response& res);

// POST "repairs": intake; 201 with the new repair's view.
void createRepairRoute(Server& server, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
