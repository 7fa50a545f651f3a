// The routes under "repairs/": one repair, the workshop's actions on it,
// and a repair found by its reference; and the intake, POST "repairs".
#pragma once

#include <httplib.h>

#include <string_view>

namespace norvane::server {

class Server;

// POST "repairs": intake; 201 with the new repair's view.
void postRepairs(Server& server, const httplib::Request& req, httplib::Response& res);

// rest is the path after "repairs/", matched against this module's table,
// first row first:
//   GET    by-reference/{ref}          the live repair with that reference
//                                      (the whole rest, letter case
//                                      ignored), without its unlock code;
//                                      404 "REPAIR_NOT_FOUND" otherwise
//   GET    {id}                        the repair with its unlock code
//   PATCH  {id}                        an edit
//   DELETE {id}                        {"ok": true}
//   POST   {id}/status, costs, payments, paid, pay-balance, notified
//   GET    {id}/message                the message to the customer
//   DELETE {id}/costs/{line}, {id}/payments/{line}
// An action row ignores any pieces after its action; a line row takes
// exactly one. Each answers the repair's view (after signalling the sync
// worker when it changed) or the operation's error. 405 "METHOD" for {id}
// alone asked with another method; any other shape that matches no row is
// 404 "NOT_FOUND".
void underRepairs(Server& server, std::string_view rest, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
