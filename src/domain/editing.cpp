/*
 * Corrects and soft-deletes stored repairs. Both functions hold the store's lock throughout,
 * change a local Repair and write it back only at the end, so an error found on the way leaves the
 * stored record as it was. UpdateRepair ends in one of two ways: a plain save, or its own
 * transaction when the request carries an unlock code, because that code is written separately
 * from the record.
 */
#include "domain/editing.h"

#include "domain/device_details.h"
#include "domain/intake.h"
#include "domain/money.h"
#include "domain/repair_cache.h"
#include "domain/repairs.h"
#include "domain/settings.h"
#include "store/sql.h"
#include "base/text.h"
#include "domain/unlock_codes.h"

namespace norvane::domain {

Result<RepairAnswer> UpdateRepair(store::Store& store, const std::string& id, const UpdateRepairInput& in) {
  store::Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  if (!amountInRange(in.Price)) return err(kInvalidAmount);
  if (in.CustomerLanguage && !isTemplateLanguage(*in.CustomerLanguage)) return err("INVALID_LANGUAGE");
  if (in.WarrantyInvalid || (in.WarrantyDays && !warrantyInRange(*in.WarrantyDays))) return err(kInvalidWarranty);
  // Unset means the request did not mention a code; set but empty means erase it, which still
  // takes the transaction path below.
  std::optional<std::string> unlockCode;
  if (in.UnlockCode) {
    auto cleaned = cleanUnlockCode(*in.UnlockCode);
    if (!cleaned) return std::unexpected(cleaned.error());
    // Only a new code needs a repair that keeps one; erasing is accepted in any state.
    if (!cleaned->empty() && !keepsUnlockCode(r)) return err(kUnlockCodeNotKept);
    unlockCode = std::move(*cleaned);
  }
  if (in.DeviceModel) r.DeviceModel = trimSpace(*in.DeviceModel);
  if (in.Issue) r.Issue = trimSpace(*in.Issue);
  if (in.Issue2) r.Issue2 = trimSpace(*in.Issue2);
  if (in.Issue3) r.Issue3 = trimSpace(*in.Issue3);
  if (in.Notes) r.Notes = trimSpace(*in.Notes);
  if (in.NotRepairedReason) r.NotRepairedReason = trimSpace(*in.NotRepairedReason);
  if (in.CustomerName) r.CustomerName = trimSpace(*in.CustomerName);
  if (in.CustomerPhone) r.CustomerPhone = normalizePhone(*in.CustomerPhone);
  if (in.CustomerLanguage) r.CustomerLanguage = *in.CustomerLanguage;
  if (in.Imei) r.Imei = cleanImei(*in.Imei);
  if (in.Condition) r.Condition = cleanCondition(*in.Condition);
  if (in.ConditionNote) r.ConditionNote = cleanConditionNote(*in.ConditionNote);
  // WarrantyGiven tells a null that was sent from a member left out: the null clears the repair's
  // own days, the omission keeps them.
  if (in.WarrantyGiven) r.WarrantyDays = in.WarrantyDays;
  if (in.TechnicianName) {
    auto t = pickTechnician(readSettings(held).Technicians, *in.TechnicianName);
    if (!t) return std::unexpected(t.error());
    r.TechnicianName = *t;
  }
  // ClearPrice wins when a price is sent along with it.
  if (in.ClearPrice) r.Price.reset();
  else if (in.Price) r.Price = in.Price;
  // Must follow the price change, since the status is derived from the new price.
  r.PaymentStatus = paymentStatusOf(r.AmountPaid, r.Price);
  if (!unlockCode) {
    if (auto done = save(held, r); !done) return std::unexpected(done.error());
    return answerWith(held, std::move(r));
  }
  // The record and its code change together or not at all.
  store::Transaction tx(held.db());
  if (!tx.begun()) return std::unexpected(tx.begun().error());
  auto row = writeRepair(held, r);
  if (!row) return std::unexpected(row.error());
  if (auto kept = setUnlockCode(held, r.ID, *unlockCode); !kept) return std::unexpected(kept.error());
  if (auto done = tx.commit(); !done) return std::unexpected(done.error());
  // Runs only after the commit has succeeded, so remember is never handed a record the database
  // refused.
  remember(held.store(), held, r, *row);
  return answerWith(held, std::move(r));
}

Status DeleteRepair(store::Store& store, const std::string& id) {
  store::Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  r.Deleted = true;
  return save(held, r);
}

}  // namespace norvane::domain
