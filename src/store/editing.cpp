/*
 * Turns an edit request into optional changes and applies them to a stored repair, or marks a
 * repair deleted. Both operations read the repair, change a local copy and save it under one hold
 * of the store lock, so nothing else that takes the lock can slip in between. An error returned
 * before the save leaves the stored record as it was.
 */
#include "store/editing.h"

#include "store/intake.h"
#include "store/money.h"
#include "store/repairs.h"
#include "store/settings.h"
#include "store/text.h"

namespace norvane::store {

UpdateRepairInput updateRepairInputFrom(std::string_view body) {
  UpdateRepairInput in;
  auto doc = json::parseWhole(body);
  // The empty input still goes through UpdateRepair: it alters no detail, but the payment status
  // is derived again and the record saved.
  if (!doc || !doc->is_object()) return in;
  json::Reader b(&*doc);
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
  in.ClearPrice = b.boolean("clearPrice").value_or(false);
  // Only the exact spelling clears: {"Price": null} leaves the price alone.
  if (auto it = doc->find("price"); it != doc->end() && it->is_null()) in.ClearPrice = true;
  return in;
}

Result<RepairAnswer> UpdateRepair(Store& store, const std::string& id, const UpdateRepairInput& in) {
  Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  // Price and language are checked before the first field is assigned. The technician check comes
  // later, but by then only the local copy has changed.
  if (!amountInRange(in.Price)) return err(kInvalidAmount);
  if (in.CustomerLanguage && !isTemplateLanguage(*in.CustomerLanguage)) return err("INVALID_LANGUAGE");
  if (in.DeviceModel) r.DeviceModel = trimSpace(*in.DeviceModel);
  if (in.Issue) r.Issue = trimSpace(*in.Issue);
  if (in.Issue2) r.Issue2 = trimSpace(*in.Issue2);
  if (in.Issue3) r.Issue3 = trimSpace(*in.Issue3);
  if (in.Notes) r.Notes = trimSpace(*in.Notes);
  if (in.NotRepairedReason) r.NotRepairedReason = trimSpace(*in.NotRepairedReason);
  if (in.CustomerName) r.CustomerName = trimSpace(*in.CustomerName);
  if (in.CustomerPhone) r.CustomerPhone = normalizePhone(*in.CustomerPhone);
  if (in.CustomerLanguage) r.CustomerLanguage = *in.CustomerLanguage;
  if (in.TechnicianName) {
    auto t = pickTechnician(readSettings(held).Technicians, *in.TechnicianName);
    if (!t) return std::unexpected(t.error());
    r.TechnicianName = *t;
  }
  // Clearing wins when both are sent: clearPrice true with price 5000 leaves the repair without a
  // price.
  if (in.ClearPrice) r.Price.reset();
  else if (in.Price) r.Price = in.Price;
  r.PaymentStatus = paymentStatusOf(r.AmountPaid, r.Price);
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return answerWith(held, std::move(r));
}

Status DeleteRepair(Store& store, const std::string& id) {
  Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  // Only the flag changes, so the record keeps its costs, payments and history.
  r.Deleted = true;
  return save(held, r);
}

}  // namespace norvane::store
