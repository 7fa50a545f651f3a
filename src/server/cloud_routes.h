// The shop's cloud account on this PC, from the settings card: what it is,
// connecting with a pairing code, disconnecting; and opening a repair from
// its tracking code. Behind the session and the PIN gate.
#pragma once

#include <httplib.h>

#include <string_view>

namespace norvane::server {

class Server;

// GET "cloud": {"connected", "address", "shop", "lastSync", "pending",
// "fromEnvironment"}, in that order ("shop": the account's shop name, ""
// when not known). Never the token.
void getCloud(Server& server, const httplib::Request& req, httplib::Response& res);

// POST "cloud/connect" {"address", "code"}: checks both before any request
// (400 "ADDRESS_INVALID", 400 "PAIRING_CODE_INVALID"), pairs with the
// service (400 "PAIRING_CODE_INVALID", "PAIRING_CODE_EXPIRED",
// "CLOUD_UNREACHABLE", "CLOUD_REFUSED": nothing is kept then), keeps the
// token, shop and address, gives a tracking code to every repair still in
// the shop that has none, and wakes the worker: 200 {"ok":true,"shop"}.
// 409 "CLOUD_FROM_ENVIRONMENT" while NORVANE_SERVER or NORVANE_TOKEN is
// set; 409 "CLOUD_CONNECT_RUNNING" while another connect waits on the
// service (refused, not queued). No lock is held during the request.
void postCloudConnect(Server& server, const httplib::Request& req, httplib::Response& res);

// POST "cloud/disconnect": forgets the token and the shop (repairs and the
// outbox stay), wakes the worker: {"ok":true}. 409
// "CLOUD_FROM_ENVIRONMENT" while the environment sets the account.
void postCloudDisconnect(Server& server, const httplib::Request& req, httplib::Response& res);

// GET "tracking/{code}" (code: the path after "tracking/"): the view of
// the live repair with that tracking code, letter case ignored, without
// its unlock code; 404 "REPAIR_NOT_FOUND" otherwise, 404 "NOT_FOUND" for
// another method.
void underTracking(Server& server, std::string_view code, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
