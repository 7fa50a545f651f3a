// Helpers for the repair tests over real HTTP.
#pragma once

#include <string>

#include "store/outbox.h"
#include "support/live_server.h"
#include "store/sql.h"
#include "base/times.h"

namespace norvane::repairtest {

using apitest::LiveServer;
using apitest::Reply;
using Json = nlohmann::json;

// Takes a repair in and returns its view; the body's members are merged
// over a valid minimal intake.
inline Json intake(const LiveServer& s, const Json& extra = Json::object()) {
  Json body = {{"deviceModel", "Galaxy A52"}, {"issue", "Ecran cassé"}, {"technicianName", "Karim"}};
  for (auto& [k, v] : extra.items()) body[k] = v;
  Reply r = s.call("POST", "/api/repairs", body.dump());
  EXPECT_EQ(r.status, 201) << r;
  return r.json();
}

inline Reply act(const LiveServer& s, const std::string& method, const std::string& id,
                 const std::string& action, const Json& body = nullptr) {
  std::string path = "/api/repairs/" + id + (action.empty() ? "" : "/" + action);
  // A bodiless POST still says its length, as browsers do.
  if (body.is_null()) return s.call(method, path, "", {{"Content-Length", "0"}});
  return s.call(method, path, body.dump());
}

// The stored outbox payload of a record, or empty.
inline std::string queued(LiveServer& s, const std::string& id) {
  for (auto& e : store::takeBatch(s.store(), 10000))
    if (e.key == "repair:" + id) return e.payload;
  return {};
}

inline std::string nowMinus(std::chrono::seconds d) { return formatISO(nowSeconds() - d); }

}  // namespace norvane::repairtest
