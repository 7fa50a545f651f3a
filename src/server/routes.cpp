#include "server/routes.h"

#include <optional>

#include "json/codec.h"
#include "server/backup_sync_routes.h"
#include "server/cloud_recover_routes.h"
#include "server/api_reply.h"
#include "server/cloud_routes.h"
#include "server/pin_lock.h"
#include "server/pin_throttle.h"
#include "server/profile.h"
#include "server/read_routes.h"
#include "server/repair_routes.h"
#include "server/request_inputs.h"
#include "server/server.h"
#include "domain/settings.h"

namespace norvane::server {
namespace {

using httplib::Request;
using httplib::Response;
using Handler = void (*)(Server&, const Request&, Response&);
// Given the path after its prefix.
using PrefixHandler = void (*)(Server&, std::string_view rest, const Request&, Response&);

// The views point at string literals in the tables below, which live as long as the program; a
// path built at run time would not do here.
struct Route {
  std::string_view path;
  std::string_view method;  // empty: every method
  Handler handler;
};

struct PrefixRoute {
  std::string_view prefix;
  PrefixHandler handler;
};

void anyStatus(Server& s, const Request&, Response& res) {
  const domain::Settings settings = domain::GetSettings(s.store());
  const bool pin = PinEnabled(s.store());
  const bool guide = s.store().KvGet("guideSeen") == "1";
  writeJSON(res, 200, json::Map{{"appVersion", s.version()},
                                {"guideSeen", guide},
                                {"pinEnabled", pin},
                                {"storeName", settings.StoreName}});
}

// 429 with the whole seconds left, in the body and as Retry-After.
void refuseWhileWaiting(Response& res, std::int64_t seconds) {
  res.set_header("Retry-After", std::to_string(seconds));
  constexpr ErrorCode kLocked = ErrorCode::kPIN_LOCKED;
  writeJSON(res, httpStatus(kLocked), json::Map{{"message", std::string(wireText(kLocked))},
                                                {"retryAfter", seconds},
                                                {"statusCode", httpStatus(kLocked)}});
}

// One guess at the stored PIN through the throttle's bucket: the outcome,
// or nullopt once the reply (429, or a database error) is written.
std::optional<bool> throttledMatch(Server& s, PinBucket bucket, const std::string& verifier,
                                   const std::string& pin, Response& res) {
  const Result<PinGuess> guess = PinThrottle(s.store(), bucket).guess(verifier, pin);
  if (!guess) {
    errCode(res, guess.error());
    return std::nullopt;
  }
  if (guess->retryAfter > 0) {
    refuseWhileWaiting(res, guess->retryAfter);
    return std::nullopt;
  }
  return guess->right;
}

// Public: anyone may ask, but only a guess that carries the session opens
// the session, and each kind counts in its own bucket.
void anyPinVerify(Server& s, const Request& req, Response& res) {
  const std::string pin = RequestBody(req).reader().text("pin").value_or("");
  const Result<std::string> verifier = StoredVerifier(s.store());
  if (!verifier) {
    errCode(res, verifier.error());
    return;
  }
  // Without a PIN there is nothing to guess, so nothing to count.
  if (verifier->empty()) {
    writeJSON(res, 200, json::Map{{"ok", true}});
    return;
  }
  const bool session = s.sessionOk(req);
  const std::optional<bool> ok = throttledMatch(s, pinBucketFor(session), *verifier, pin, res);
  if (!ok) return;
  if (*ok && session) s.pinGate().openFor(*verifier);
  writeJSON(res, 200, json::Map{{"ok", *ok}});
}

void getStoreProfile(Server& s, const Request&, Response& res) {
  writeJSON(res, 200, profileDocument(domain::GetSettings(s.store())));
}

void patchStoreProfile(Server& s, const Request& req, Response& res) {
  const RequestBody body(req);
  if (auto w = warrantyChoiceIn(body.reader()); !w) {
    errCode(res, w.error());
    return;
  }
  auto next = patchedSettings(domain::GetSettings(s.store()), body.reader());
  if (!next) {
    errCode(res, next.error());
    return;
  }
  if (*next) {
    if (auto saved = domain::SaveSettings(s.store(), std::move(**next)); !saved) {
      errCode(res, saved.error());
      return;
    }
    s.Kick();
  }
  writeJSON(res, 200, profileDocument(domain::GetSettings(s.store())));
}

void anyNotifications(Server&, const Request&, Response& res) {
  writeJSON(res, 200, json::Map{{"items", json::Map::array()}, {"unread", 0}});
}

void anyPublicSettings(Server&, const Request&, Response& res) {
  writeJSON(res, 200, json::Map{{"downloads", json::Map::object()}});
}

// {"pin": new, "current": old}. While a PIN is set, the current one must
// come with it (checked through the session's bucket), so that a session
// alone can neither replace nor clear it. The session stays open for the
// PIN it writes.
void postPinSet(Server& s, const Request& req, Response& res) {
  // Asked again: the gate's epoch tells whether a lock came in meanwhile.
  const std::optional<PinGate::Epoch> passed = s.pinGate().Passes(s.store());
  if (!passed) {
    fail(res, ErrorCode::kPIN_REQUIRED);
    return;
  }
  const RequestBody body(req);
  // Only {"pin":""} clears the lock: a body that says nothing readable must
  // not switch it off.
  const std::optional<std::string> text = body.reader().text("pin");
  if (!text) {
    fail(res, ErrorCode::kBAD_REQUEST);
    return;
  }
  const std::string& pin = *text;
  if (!pin.empty() && (pin.size() < 4 || pin.size() > 6)) {
    fail(res, ErrorCode::kINVALID_PIN_FORMAT);
    return;
  }
  const Result<std::string> verifier = StoredVerifier(s.store());
  if (!verifier) {
    errCode(res, verifier.error());
    return;
  }
  if (!verifier->empty()) {
    // A missing current PIN counts as a wrong one: it is a guess too.
    const std::string current = body.reader().text("current").value_or("");
    const std::optional<bool> ok = throttledMatch(s, PinBucket::kSession, *verifier, current, res);
    if (!ok) return;
    if (!*ok) {
      fail(res, ErrorCode::kPIN_WRONG);
      return;
    }
  }
  if (pin.empty()) {
    if (auto done = ClearPin(s.store()); !done) {
      errCode(res, done.error());
      return;
    }
  } else {
    Result<std::string> written = setPin(s.store(), pin);
    if (!written) {
      errCode(res, written.error());
      return;
    }
    s.pinGate().keepOpenFor(std::move(*written), *passed);
  }
  writeJSON(res, 200, json::Map{{"ok", true}});
}

// Open while locked: it only locks.
void postSessionLock(Server& s, const Request&, Response& res) {
  s.pinGate().lock();
  writeJSON(res, 200, json::Map{{"ok", true}});
}

void postGuideSeen(Server& s, const Request&, Response& res) {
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
    {"status", "", anyStatus},
    {"pin/verify", "", anyPinVerify},
    {"sync/state", "", anySyncState},
};

// Behind the session but not the PIN gate.
const Route kUngatedRoutes[] = {
    {"session/lock", "POST", postSessionLock},
};

// Behind the session and the PIN gate. "repairs/...", "customers/..." and
// "tracking/..." are tried after them and go to their own tables.
const Route kProtectedRoutes[] = {
    {"store/dashboard", "", anyStoreDashboard},
    {"store/profile", "GET", getStoreProfile},
    {"store/profile", "PATCH", patchStoreProfile},
    {"store/customers", "", anyStoreCustomers},
    {"repairs", "GET", getRepairs},
    {"repairs", "POST", postRepairs},
    {"notifications", "", anyNotifications},
    {"public/settings", "", anyPublicSettings},
    {"pin/set", "POST", postPinSet},
    {"guide/seen", "POST", postGuideSeen},
    {"backup/now", "POST", postBackupNow},
    {"backup/list", "GET", getBackupList},
    {"backup/restore", "POST", postBackupRestore},
    {"cloud/recover", "POST", postCloudRecover},
    {"cloud/recover", "GET", getCloudRecover},
    {"cloud", "GET", getCloud},
    {"cloud/connect", "POST", postCloudConnect},
    {"cloud/disconnect", "POST", postCloudDisconnect},
};

// Then these, the first whose prefix begins the path: the handler matches
// the rest itself.
const PrefixRoute kProtectedPrefixes[] = {
    {"repairs/", underRepairs},
    {"customers/", underCustomers},
    {"tracking/", underTracking},
};

const Route* match(std::span<const Route> routes, std::string_view path, std::string_view method) {
  // A row with the right path but another method does not end the search: PATCH on "store/profile"
  // passes the GET row and matches the next one. The pointer leads into a static table and stays
  // valid.
  for (const Route& r : routes)
    if (r.path == path && (r.method.empty() || r.method == method)) return &r;
  return nullptr;
}

}  // namespace

std::vector<RouteName> gatedRoutes() {
  std::vector<RouteName> names;
  for (const Route& r : kProtectedRoutes) names.push_back({r.path, r.method});
  return names;
}

std::vector<std::string_view> gatedPrefixes() {
  std::vector<std::string_view> prefixes;
  for (const PrefixRoute& r : kProtectedPrefixes) prefixes.push_back(r.prefix);
  return prefixes;
}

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
    fail(res, ErrorCode::kNO_SESSION);
    return;
  }
  if (const Route* r = match(kUngatedRoutes, route, req.method)) {
    r->handler(server, req, res);
    return;
  }
  // Unknown routes too: a locked session learns nothing about the table.
  if (!server.pinGate().Passes(server.store())) {
    fail(res, ErrorCode::kPIN_REQUIRED);
    return;
  }
  if (const Route* r = match(kProtectedRoutes, route, req.method)) {
    r->handler(server, req, res);
    return;
  }
  for (const PrefixRoute& r : kProtectedPrefixes) {
    if (route.starts_with(r.prefix)) {
      r.handler(server, route.substr(r.prefix.size()), req, res);
      return;
    }
  }
  fail(res, ErrorCode::kNOT_FOUND);
}

}  // namespace norvane::server
