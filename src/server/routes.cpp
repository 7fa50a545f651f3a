#include "server/routes.h"

#include "json/codec.h"
#include "server/backup_sync_routes.h"
#include "server/http_reply.h"
#include "server/pin_lock.h"
#include "server/pin_throttle.h"
#include "server/profile.h"
#include "server/read_routes.h"
#include "server/repair_routes.h"
#include "server/server.h"
#include "store/device_details.h"
#include "store/settings.h"

namespace norvane::server {
namespace {

using httplib::Request;
using httplib::Response;
using Handler = void (*)(Server&, const Request&, Response&);

struct Route {
  std::string_view path;
  std::string_view method;  // empty: every method
  Handler handler;
};

constexpr std::string_view kRepairPrefix = "repairs/";
constexpr std::string_view kCustomerPrefix = "customers/";

void status(Server& s, const Request&, Response& res) {
  const store::Settings settings = store::GetSettings(s.store());
  const bool pin = PinEnabled(s.store());
  const bool guide = s.store().KvGet("guideSeen") == "1";
  writeJSON(res, 200, json::Map{{"appVersion", s.version()},
                                {"guideSeen", guide},
                                {"pinEnabled", pin},
                                {"storeName", settings.StoreName}});
}

void pinVerify(Server& s, const Request& req, Response& res) {
  const std::string pin = RequestBody(req).reader().text("pin").value_or("");
  // Without a PIN there is nothing to guess, so nothing to count.
  if (!PinEnabled(s.store())) {
    writeJSON(res, 200, json::Map{{"ok", true}});
    return;
  }
  PinThrottle throttle(s.store());
  const Result<std::int64_t> wait = throttle.admit();
  if (!wait) {
    errCode(res, wait.error());
    return;
  }
  if (*wait > 0) {
    res.set_header("Retry-After", std::to_string(*wait));
    writeJSON(res, 429, json::Map{{"message", "PIN_LOCKED"}, {"retryAfter", *wait}, {"statusCode", 429}});
    return;
  }
  const bool ok = checkPin(s.store(), pin);
  if (auto done = ok ? throttle.succeeded() : throttle.failed(); !done) {
    errCode(res, done.error());
    return;
  }
  writeJSON(res, 200, json::Map{{"ok", ok}});
}

void profileGet(Server& s, const Request&, Response& res) {
  writeJSON(res, 200, profileDocument(store::GetSettings(s.store())));
}

void profilePatch(Server& s, const Request& req, Response& res) {
  const RequestBody body(req);
  if (auto w = store::warrantyChoiceIn(body.reader()); !w) {
    errCode(res, w.error());
    return;
  }
  auto next = patchedSettings(store::GetSettings(s.store()), body.reader());
  if (!next) {
    errCode(res, next.error());
    return;
  }
  if (*next) {
    if (auto saved = store::SaveSettings(s.store(), std::move(**next)); !saved) {
      errCode(res, saved.error());
      return;
    }
    s.Kick();
  }
  writeJSON(res, 200, profileDocument(store::GetSettings(s.store())));
}

void notifications(Server&, const Request&, Response& res) {
  writeJSON(res, 200, json::Map{{"items", json::Map::array()}, {"unread", 0}});
}

void publicSettings(Server&, const Request&, Response& res) {
  writeJSON(res, 200, json::Map{{"downloads", json::Map::object()}});
}

void pinSet(Server& s, const Request& req, Response& res) {
  // Only {"pin":""} clears the lock: a body that says nothing readable must
  // not switch it off.
  const std::optional<std::string> text = RequestBody(req).reader().text("pin");
  if (!text) {
    fail(res, 400, "BAD_REQUEST");
    return;
  }
  const std::string& pin = *text;
  Status done;
  if (pin.empty()) {
    done = ClearPin(s.store());
  } else if (pin.size() < 4 || pin.size() > 6) {
    fail(res, 400, "INVALID_PIN_FORMAT");
    return;
  } else {
    done = setPin(s.store(), pin);
  }
  // Wrong guesses at the old PIN say nothing about the new one.
  if (done) done = PinThrottle(s.store()).succeeded();
  if (!done) {
    errCode(res, done.error());
    return;
  }
  writeJSON(res, 200, json::Map{{"ok", true}});
}

void guideSeen(Server& s, const Request&, Response& res) {
  Status done;
  {
    store::Store::Held held = s.store().lock();
    done = s.store().kvSet(held, "guideSeen", "1");
  }
  if (!done) {
    errCode(res, done.error());
    return;
  }
  writeJSON(res, 200, json::Map{{"ok", true}});
}

// Tried in this order; the first match answers.
const Route kPublicRoutes[] = {
    {"status", "", status},
    {"pin/verify", "", pinVerify},
    {"sync/state", "", syncState},
};

// "repairs/..." is tried right after "repairs" and goes to repairSub.
const Route kProtectedRoutes[] = {
    {"store/dashboard", "", dashboardRoute},
    {"store/profile", "GET", profileGet},
    {"store/profile", "PATCH", profilePatch},
    {"store/customers", "", customersRoute},
    {"repairs", "GET", listRepairs},
    {"repairs", "POST", createRepairRoute},
    {"notifications", "", notifications},
    {"public/settings", "", publicSettings},
    {"pin/set", "POST", pinSet},
    {"guide/seen", "POST", guideSeen},
    {"backup/now", "POST", backupNow},
    {"backup/list", "GET", backupList},
    {"backup/restore", "POST", backupRestore},
};

const Route* match(std::span<const Route> routes, std::string_view path, std::string_view method) {
  for (const Route& r : routes)
    if (r.path == path && (r.method.empty() || r.method == method)) return &r;
  return nullptr;
}

}  // namespace

bool isPublicRoute(std::string_view route) {
  for (const Route& r : kPublicRoutes)
    if (r.path == route) return true;
  return false;
}

void api(Server& server, const Request& req, Response& res) {
  const std::string_view route = std::string_view(req.path).substr(5);  // after "/api/"
  if (const Route* r = match(kPublicRoutes, route, req.method)) {
    r->handler(server, req, res);
    return;
  }
  if (!server.sessionOk(req)) {
    fail(res, 401, "NO_SESSION");
    return;
  }
  if (const Route* r = match(kProtectedRoutes, route, req.method)) {
    r->handler(server, req, res);
    return;
  }
  if (route.starts_with(kRepairPrefix)) {
    repairSub(server, route.substr(kRepairPrefix.size()), req, res);
    return;
  }
  if (route.starts_with(kCustomerPrefix)) {
    customerRepairsRoute(server, route.substr(kCustomerPrefix.size()), req, res);
    return;
  }
  fail(res, 404, "NOT_FOUND");
}

}  // namespace norvane::server
