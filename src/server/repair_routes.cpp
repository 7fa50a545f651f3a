#include "server/repair_routes.h"

#include <vector>

#include "json/codec.h"
#include "server/api_reply.h"
#include "server/server.h"
#include "domain/editing.h"
#include "domain/intake.h"
#include "domain/notification.h"
#include "domain/payments.h"
#include "domain/settings.h"
#include "domain/repairs.h"
#include "domain/status_workflow.h"
#include "views/customer_message.h"
#include "views/repair_view.h"

namespace norvane::server {
namespace {

using httplib::Request;
using httplib::Response;

std::vector<std::string> splitPieces(std::string_view rest) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rest.find('/', start);
    pieces.emplace_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return pieces;
}

// Writes an operation's outcome: the repair's view (after a signal to the
// sync worker when the repair changed), or the error.
void answer(const Server& s, Response& res, const Result<domain::RepairAnswer>& result, bool kick) {
  if (!result) {
    errCode(res, result.error());
    return;
  }
  if (kick) s.Kick();
  writeJSON(res, 200, views::present(*result));
}

std::string text(const RequestBody& b, const char* name) { return b.reader().text(name).value_or(""); }
std::int64_t integer(const RequestBody& b, const char* name) { return b.reader().integer(name).value_or(0); }

}  // namespace

void createRepairRoute(Server& s, const Request& req, Response& res) {
  const RequestBody body(req);
  auto created = domain::CreateRepair(s.store(), domain::createRepairInputFrom(body.reader()));
  if (!created) {
    errCode(res, created.error());
    return;
  }
  s.Kick();
  writeJSON(res, 201, views::present(*created));
}

void repairSub(Server& s, std::string_view rest, const Request& req, Response& res) {
  const std::vector<std::string> p = splitPieces(rest);
  const std::string& id = p[0];
  const std::string& m = req.method;

  if (p.size() == 1) {
    if (m == "GET") return answer(s, res, domain::GetRepair(s.store(), id), false);
    if (m == "PATCH") return answer(s, res, domain::UpdateRepair(s.store(), id, domain::updateRepairInputFrom(req.body)), true);
    if (m == "DELETE") {
      if (auto done = domain::DeleteRepair(s.store(), id); !done) return errCode(res, done.error());
      s.Kick();
      return writeJSON(res, 200, json::Map{{"ok", true}});
    }
    return fail(res, ErrorCode::kMETHOD);
  }

  const std::string& action = p[1];
  if (action == "status" && m == "POST") {
    const RequestBody b(req);
    return answer(s, res, domain::ChangeStatus(s.store(), id, text(b, "status"), text(b, "note"), text(b, "reason"), text(b, "at")), true);
  }
  if (action == "costs" && m == "POST") {
    const RequestBody b(req);
    return answer(s, res, domain::AddCost(s.store(), id, text(b, "type"), text(b, "label"), integer(b, "amount")), true);
  }
  if (action == "costs" && m == "DELETE" && p.size() == 3)
    return answer(s, res, domain::RemoveCost(s.store(), id, p[2]), true);
  if (action == "payments" && m == "POST") {
    const RequestBody b(req);
    return answer(s, res, domain::AddPayment(s.store(), id, integer(b, "amount"), text(b, "method"), text(b, "note"), text(b, "at")), true);
  }
  if (action == "payments" && m == "DELETE" && p.size() == 3)
    return answer(s, res, domain::RemovePayment(s.store(), id, p[2]), true);
  if (action == "paid" && m == "POST") {
    const RequestBody b(req);
    return answer(s, res, domain::SetPaid(s.store(), id, integer(b, "paid"), text(b, "at")), true);
  }
  if (action == "pay-balance" && m == "POST") return answer(s, res, domain::PayBalance(s.store(), id), true);
  if (action == "message" && m == "GET") {
    auto found = domain::GetRepair(s.store(), id);
    if (!found) return errCode(res, found.error());
    // The tracking address only while a cloud account would serve it.
    const sync::CloudAccount account = s.cloudAccounts().current();
    auto message = views::customerMessage(found->repair, domain::GetSettings(s.store()),
                                          account.connected() ? account.address : std::string());
    if (!message) return errCode(res, message.error());
    return writeJSON(res, 200, *message);
  }
  if (action == "notified" && m == "POST") {
    const RequestBody b(req);
    return answer(s, res, domain::MarkNotified(s.store(), id, text(b, "channel"), text(b, "at")), true);
  }
  fail(res, ErrorCode::kNOT_FOUND);
}

}  // namespace norvane::server
