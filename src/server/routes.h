// The JSON API under "/api/": the route table and its dispatcher.
#pragma once

#include <httplib.h>

#include <string_view>

namespace norvane::server {

class Server;

// Answers a request whose path begins with "/api/". Public routes first,
// then the session check, then the protected routes; anything else is 404
// "NOT_FOUND" (also a known route asked with a method it does not serve).
void api(Server& server, const httplib::Request& req, httplib::Response& res);

// Whether route (the path after "/api/") is one that answers without the
// session, whatever the method.
bool isPublicRoute(std::string_view route);

}  // namespace norvane::server
