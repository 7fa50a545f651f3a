#include "server/cloud_routes.h"

#include "server/api_reply.h"
#include "server/server.h"
#include "store/outbox.h"
#include "domain/tracking_code.h"
#include "sync/cloud_client.h"
#include "sync/pairing.h"
#include "views/repair_view.h"
#include "views/tracking_lookup.h"

namespace norvane::server {

void getCloud(Server& s, const httplib::Request&, httplib::Response& res) {
  const sync::CloudAccount account = s.cloudAccounts().current();
  json::Object o;
  o["connected"] = account.connected();
  o["address"] = account.address;
  o["shop"] = account.shopName;
  o["lastSync"] = store::LastSyncAt(s.store());
  o["pending"] = store::PendingCount(s.store());
  o["fromEnvironment"] = account.fromEnvironment;
  writeJSON(res, 200, o);
}

void postCloudConnect(Server& s, const httplib::Request& req, httplib::Response& res) {
  const sync::CloudAccounts& accounts = s.cloudAccounts();
  if (accounts.environment().any()) return fail(res, ErrorCode::kCLOUD_FROM_ENVIRONMENT);
  const RequestBody body(req);
  const Result<std::string> address = sync::checkServiceAddress(body.reader().text("address").value_or(""));
  if (!address) return errCode(res, address.error());
  const std::optional<std::string> code = sync::normalizePairingCode(body.reader().text("code").value_or(""));
  if (!code) return fail(res, ErrorCode::kPAIRING_CODE_INVALID);

  const auto pass = s.connectGate().tryEnter();
  if (!pass) return fail(res, ErrorCode::kCLOUD_CONNECT_RUNNING);
  const sync::CloudClient client(s.version(), *address);
  const Result<sync::PairedShop> paired = sync::pairWithCloud(client, s.fingerprint(), *code);
  if (!paired) return errCode(res, paired.error());
  if (auto saved = accounts.save(*address, *paired); !saved) return errCode(res, saved.error());
  // Connected from here on: the codes follow, and a failure to give them
  // is told although the account stays.
  if (auto given = domain::GiveTrackingCodes(s.store()); !given) return errCode(res, given.error());
  s.Kick();
  writeJSON(res, 200, json::Map{{"ok", true}, {"shop", paired->shopName}});
}

void postCloudDisconnect(Server& s, const httplib::Request&, httplib::Response& res) {
  const sync::CloudAccounts& accounts = s.cloudAccounts();
  if (accounts.environment().any()) return fail(res, ErrorCode::kCLOUD_FROM_ENVIRONMENT);
  if (auto done = accounts.forget(); !done) return errCode(res, done.error());
  s.Kick();
  writeJSON(res, 200, json::Map{{"ok", true}});
}

void underTracking(Server& s, std::string_view code, const httplib::Request& req, httplib::Response& res) {
  if (req.method != "GET") return fail(res, ErrorCode::kNOT_FOUND);
  auto found = views::RepairByTrackingCode(s.store(), code);
  if (!found) return errCode(res, found.error());
  writeJSON(res, 200, views::present(*found));
}

}  // namespace norvane::server
