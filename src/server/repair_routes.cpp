/*
 * Serves the requests on repairs. underRepairs cuts the path into pieces, takes the first row of
 * kRepairRoutes whose method and shape both fit, fills a RepairPath and calls the row's handler.
 * The handler reads its input with the request_inputs functions, runs a domain operation on the
 * server's store and passes the result to answer, unless the reply is something other than a
 * repair's view. Intake does not go through the table: postRepairs is called directly.
 */
#include "server/repair_routes.h"

#include <vector>

#include "json/codec.h"
#include "server/api_reply.h"
#include "server/request_inputs.h"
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
#include "views/tracking_lookup.h"

namespace norvane::server {
namespace {

using httplib::Request;
using httplib::Response;

// What a row is given of the path: the repair id, the line of a removal,
// or the reference of a lookup.
struct RepairPath {
  // The first piece as it stands in the path, with no check of its form here; empty for a lookup
  // by reference.
  std::string id;
  // Filled for kLine rows only.
  std::string line;
  // Filled for kReference rows only; it may contain "/".
  std::string reference;
};

using RepairHandler = void (*)(Server&, const RepairPath&, const Request&, Response&);

// Read in two places: shapeFits decides whether a path matches, and underRepairs decides which
// RepairPath members to fill. A new shape needs both.
enum class Shape {
  kRepair,     // "{id}" alone
  kAction,     // "{id}/{action}", with whatever follows
  kLine,       // "{id}/{action}/{line}", exactly
  kReference,  // "by-reference/{ref}": the reference is the whole rest
};

struct RepairRoute {
  Shape shape;
  std::string_view action;  // the piece after the id; for kReference the first piece
  // Compared exactly. An empty method is no wildcard here, unlike in the tables of routes.cpp.
  std::string_view method;
  RepairHandler handler;
};

// Empty pieces are kept, so the result has at least one piece: "" gives one empty piece, and "x/"
// gives "x" and "". That is why "x/" is not taken for an id alone and ends as 404.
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
  // Comes after the error return, so a refused operation signals nothing, and after the operation
  // itself has finished.
  if (kick) s.Kick();
  writeJSON(res, 200, views::present(*result));
}

void getRepairByReference(Server& s, const RepairPath& p, const Request&, Response& res) {
  answer(s, res, views::RepairByReference(s.store(), p.reference), false);
}

void getRepair(Server& s, const RepairPath& p, const Request&, Response& res) {
  answer(s, res, domain::GetRepair(s.store(), p.id), false);
}

void patchRepair(Server& s, const RepairPath& p, const Request& req, Response& res) {
  // Passes the raw text, because updateRepairInputFrom parses the body itself and reads anything
  // but one whole JSON object as an empty edit.
  answer(s, res, domain::UpdateRepair(s.store(), p.id, updateRepairInputFrom(req.body)), true);
}

void deleteRepair(Server& s, const RepairPath& p, const Request&, Response& res) {
  // A deletion leaves no repair to present, so the error, the signal and the reply are handled
  // here instead of in answer.
  if (auto done = domain::DeleteRepair(s.store(), p.id); !done) return errCode(res, done.error());
  s.Kick();
  writeJSON(res, 200, json::Map{{"ok", true}});
}

void postRepairStatus(Server& s, const RepairPath& p, const Request& req, Response& res) {
  const RequestBody body(req);
  answer(s, res, domain::ChangeStatus(s.store(), p.id, statusChangeInputFrom(body.reader())), true);
}

void postRepairCosts(Server& s, const RepairPath& p, const Request& req, Response& res) {
  const RequestBody body(req);
  answer(s, res, domain::AddCost(s.store(), p.id, costInputFrom(body.reader())), true);
}

void deleteRepairCost(Server& s, const RepairPath& p, const Request&, Response& res) {
  answer(s, res, domain::RemoveCost(s.store(), p.id, p.line), true);
}

void postRepairPayments(Server& s, const RepairPath& p, const Request& req, Response& res) {
  const RequestBody body(req);
  answer(s, res, domain::AddPayment(s.store(), p.id, paymentInputFrom(body.reader())), true);
}

void deleteRepairPayment(Server& s, const RepairPath& p, const Request&, Response& res) {
  answer(s, res, domain::RemovePayment(s.store(), p.id, p.line), true);
}

void postRepairPaid(Server& s, const RepairPath& p, const Request& req, Response& res) {
  const RequestBody body(req);
  answer(s, res, domain::SetPaid(s.store(), p.id, paidInputFrom(body.reader())), true);
}

void postRepairPayBalance(Server& s, const RepairPath& p, const Request&, Response& res) {
  answer(s, res, domain::PayBalance(s.store(), p.id), true);
}

void getRepairMessage(Server& s, const RepairPath& p, const Request&, Response& res) {
  // Looked up first, so that an unknown id gets its error before the settings and the cloud
  // account are read.
  auto found = domain::GetRepair(s.store(), p.id);
  if (!found) return errCode(res, found.error());
  // The tracking address only while a cloud account would serve it.
  const sync::CloudAccount account = s.cloudAccounts().current();
  // The check and the address use the same local account, so a connection change in between cannot
  // mix two states.
  auto message = views::customerMessage(found->repair, domain::GetSettings(s.store()),
                                        account.connected() ? account.address : std::string());
  if (!message) return errCode(res, message.error());
  // No signal to the sync worker: recording that the customer was told is a separate request,
  // postRepairNotified.
  writeJSON(res, 200, *message);
}

void postRepairNotified(Server& s, const RepairPath& p, const Request& req, Response& res) {
  const RequestBody body(req);
  answer(s, res, domain::MarkNotified(s.store(), p.id, notifiedInputFrom(body.reader())), true);
}

// Shared by the table and by the cut in underRepairs, which relies on its length.
constexpr std::string_view kByReference = "by-reference";

// Tried in this order; the first match answers. The lookup by reference
// comes first: "by-reference" is no repair id (ids are hexadecimal).
const RepairRoute kRepairRoutes[] = {
    {Shape::kReference, kByReference, "GET", getRepairByReference},
    {Shape::kRepair, "", "GET", getRepair},
    {Shape::kRepair, "", "PATCH", patchRepair},
    {Shape::kRepair, "", "DELETE", deleteRepair},
    {Shape::kAction, "status", "POST", postRepairStatus},
    {Shape::kAction, "costs", "POST", postRepairCosts},
    {Shape::kLine, "costs", "DELETE", deleteRepairCost},
    {Shape::kAction, "payments", "POST", postRepairPayments},
    {Shape::kLine, "payments", "DELETE", deleteRepairPayment},
    {Shape::kAction, "paid", "POST", postRepairPaid},
    {Shape::kAction, "pay-balance", "POST", postRepairPayBalance},
    {Shape::kAction, "message", "GET", getRepairMessage},
    {Shape::kAction, "notified", "POST", postRepairNotified},
};

bool shapeFits(const RepairRoute& r, const std::vector<std::string>& p) {
  switch (r.shape) {
    // An empty rest fits too, as one empty piece, and the handler then gets an empty id.
    case Shape::kRepair: return p.size() == 1;
    // The size test also guards p[1]. "x/status/more" still fits the "status" row.
    case Shape::kAction: return p.size() >= 2 && p[1] == r.action;
    // "x/costs/7" fits with "7" as the line; "x/costs" and "x/costs/7/8" do not.
    case Shape::kLine: return p.size() == 3 && p[1] == r.action;
    // More than two pieces are allowed because a reference may hold a "/". "by-reference" alone is
    // one piece and falls to the kRepair rows as an id.
    case Shape::kReference: return p.size() >= 2 && p[0] == r.action;
  }
  return false;
}

}  // namespace

void postRepairs(Server& s, const Request& req, Response& res) {
  const RequestBody body(req);
  auto created = domain::CreateRepair(s.store(), createRepairInputFrom(body.reader()));
  if (!created) {
    errCode(res, created.error());
    return;
  }
  s.Kick();
  // Written here because answer replies 200, while an intake replies 201.
  writeJSON(res, 201, views::present(*created));
}

void underRepairs(Server& s, std::string_view rest, const Request& req, Response& res) {
  const std::vector<std::string> p = splitPieces(rest);
  for (const RepairRoute& r : kRepairRoutes) {
    // A row with the wrong method is passed over, not refused, since "costs" and "payments" each
    // have a POST row and a DELETE row.
    if (r.method != req.method || !shapeFits(r, p)) continue;
    RepairPath path;
    if (r.shape == Shape::kReference) {
      // Cut from the original rest, not from the pieces, to keep later slashes:
      // "by-reference/A/12" gives "A/12". The 1 skips the slash, which shapeFits has ensured by
      // asking for two pieces.
      path.reference = std::string(rest.substr(kByReference.size() + 1));
    } else {
      path.id = p[0];
      if (r.shape == Shape::kLine) path.line = p[2];
    }
    return r.handler(s, path, req, res);
  }
  // PUT on "x" is 405, but GET on "x/status" is 404: only an id alone reports a wrong method.
  if (p.size() == 1) return fail(res, ErrorCode::kMETHOD);
  fail(res, ErrorCode::kNOT_FOUND);
}

}  // namespace norvane::server
