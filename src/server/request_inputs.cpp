/*
 * Turns JSON bodies into the input structs of the repair operations. A missing or mistyped member
 * becomes an empty text or 0, or stays unset where the operation must see the difference; judging
 * the values is left to the operations, apart from the warranty. An intake fills in such defaults,
 * while an edit keeps its members optional. Both read the warranty through warrantyChoiceIn, as
 * the profile change does.
 */
#include "server/request_inputs.h"

#include <string>
#include <vector>

#include "domain/device_details.h"

namespace norvane::server {
namespace {

std::string text(const json::Reader& b, std::string_view name) { return b.text(name).value_or(""); }
// An absent amount and a 0 look the same to the operation. Where that matters, as for "price", the
// reader is asked directly.
std::int64_t integer(const json::Reader& b, std::string_view name) { return b.integer(name).value_or(0); }

}  // namespace

Result<WarrantyChoice> warrantyChoiceIn(const json::Reader& body) {
  // Uses find because null and absent mean different things here.
  const json::Value* v = body.find("warrantyDays");
  if (!v) return WarrantyChoice{};
  if (v->is_null()) return WarrantyChoice{true, std::nullopt};
  // A text such as "90" counts as not given; it is not an error.
  if (!v->is_number()) return WarrantyChoice{};
  const std::optional<std::int64_t> days = json::asInteger(*v);
  if (!days || !domain::warrantyInRange(*days)) return err(domain::kInvalidWarranty);
  return WarrantyChoice{true, days};
}

domain::CreateRepairInput createRepairInputFrom(const json::Reader& b) {
  domain::CreateRepairInput in;
  in.DeviceModel = text(b, "deviceModel");
  in.Issue = text(b, "issue");
  in.Issue2 = text(b, "issue2");
  in.Issue3 = text(b, "issue3");
  in.CustomerName = text(b, "customerName");
  in.CustomerPhone = text(b, "customerPhone");
  in.CustomerLanguage = text(b, "customerLanguage");
  // Stays optional, so that no price yet is distinct from a price of 0.
  in.Price = b.integer("price");
  in.Notes = text(b, "notes");
  in.Deposit = integer(b, "deposit");
  in.Status = text(b, "status");
  in.TechnicianName = text(b, "technicianName");
  in.At = text(b, "at");
  in.PartLabel = text(b, "partLabel");
  in.PartCost = integer(b, "partCost");
  in.Imei = text(b, "imei");
  in.Condition = b.textList("condition").value_or(std::vector<std::string>{});
  in.ConditionNote = text(b, "conditionNote");
  // The given flag is dropped: a new repair has no earlier warranty to keep, so absent and null
  // both leave the days unset.
  if (auto w = warrantyChoiceIn(b)) in.WarrantyDays = w->days;
  else in.WarrantyInvalid = true;
  in.UnlockCode = text(b, "unlockCode");
  return in;
}

domain::UpdateRepairInput updateRepairInputFrom(std::string_view body) {
  domain::UpdateRepairInput in;
  auto doc = json::parseWhole(body);
  if (!doc || !doc->is_object()) return in;
  // The reader is built on a pointer into doc, so doc must live until the last read.
  json::Reader b(&*doc);
  // Left without a default, unlike in the intake: unset means not mentioned, while "" is a value
  // the edit carries.
  in.DeviceModel = b.text("deviceModel");
  in.Issue = b.text("issue");
  in.Issue2 = b.text("issue2");
  in.Issue3 = b.text("issue3");
  in.CustomerName = b.text("customerName");
  in.CustomerPhone = b.text("customerPhone");
  in.Notes = b.text("notes");
  in.NotRepairedReason = b.text("notRepairedReason");
  in.TechnicianName = b.text("technicianName");
  in.CustomerLanguage = b.text("customerLanguage");
  in.Price = b.integer("price");
  // {"price": 500, "clearPrice": true} sets both Price and ClearPrice; nothing here chooses
  // between them.
  in.ClearPrice = b.boolean("clearPrice").value_or(false);
  // Only the exact spelling clears: {"Price": null} leaves the price alone.
  if (auto it = doc->find("price"); it != doc->end() && it->is_null()) in.ClearPrice = true;
  in.Imei = b.text("imei");
  in.Condition = b.textList("condition");
  in.ConditionNote = b.text("conditionNote");
  in.UnlockCode = b.text("unlockCode");
  if (auto w = warrantyChoiceIn(b)) {
    // Days alone could not tell the cases apart: null gives true with no days, an absent member
    // gives false with no days.
    in.WarrantyGiven = w->given;
    in.WarrantyDays = w->days;
  } else {
    in.WarrantyInvalid = true;
  }
  return in;
}

domain::StatusChangeInput statusChangeInputFrom(const json::Reader& b) {
  // Values are matched by position. Since all four are texts, a swapped pair would still compile,
  // so keep the struct's order.
  return {text(b, "status"), text(b, "note"), text(b, "reason"), text(b, "at")};
}

domain::CostInput costInputFrom(const json::Reader& b) {
  return {text(b, "type"), text(b, "label"), integer(b, "amount")};
}

domain::PaymentInput paymentInputFrom(const json::Reader& b) {
  return {integer(b, "amount"), text(b, "method"), text(b, "note"), text(b, "at")};
}

// A body without "paid" arrives as 0, the same as an explicit 0.
domain::PaidInput paidInputFrom(const json::Reader& b) { return {integer(b, "paid"), text(b, "at")}; }

domain::NotifiedInput notifiedInputFrom(const json::Reader& b) { return {text(b, "channel"), text(b, "at")}; }

}  // namespace norvane::server
