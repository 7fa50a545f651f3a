// The JSON API under "/api/": the route table and its dispatcher.
//
// Every route is a row of a table: the path after "/api/", the method
// (empty: every method) and the handler. A path that begins with one of a
// few prefixes goes, with the rest of the path, to a handler that matches
// the rest itself, by a table of its own where it serves more than one
// shape ("repairs/": server/repair_routes.h).
//
// Handlers are named after the row they serve: the method in lower case,
// "any" for a row of every method, then the path's fixed pieces in
// PascalCase, a piece that names one thing (an id) read as that thing in
// the singular: "status" any is anyStatus, GET "store/profile"
// getStoreProfile, POST "repairs" postRepairs, DELETE
// "repairs/{id}/costs/{line}" deleteRepairCost, GET
// "repairs/by-reference/{ref}" getRepairByReference. A prefix's handler is
// "under" and the prefix: underRepairs, underCustomers, underTracking.
#pragma once

#include <httplib.h>

#include <string_view>
#include <vector>

namespace norvane::server {

class Server;

// Answers a request whose path begins with "/api/". Public routes first;
// then the session check (401 "NO_SESSION"); then "session/lock"; then the
// PIN gate (423 "PIN_REQUIRED" for every other path, unknown ones too,
// while a PIN is set that the session has not proved); then the protected
// routes. Anything else is 404 "NOT_FOUND" (also a known route asked with
// a method it does not serve).
void api(Server& server, const httplib::Request& req, httplib::Response& res);

// One row of the route table: the path after "/api/" and the method
// (empty: every method).
struct RouteName {
  std::string_view path;
  std::string_view method;
};

// The rows behind the PIN gate, in the order they are tried, and the
// prefixes ("repairs/", "customers/", "tracking/") whose rest goes to a table of its
// own; what the gate's tests sweep.
std::vector<RouteName> gatedRoutes();
std::vector<std::string_view> gatedPrefixes();

// Whether route (the path after "/api/") is one that answers without the
// session, whatever the method.
bool isPublicRoute(std::string_view route);

}  // namespace norvane::server
