/*
 * Turns the details taken at the counter into a stored repair. CreateRepair works in stages under
 * one lock: it validates the input, draws the random identifiers while building the record, then
 * opens a transaction that takes the reference number and writes the repair with its unlock code.
 * Each stage can return an error, and the ones that can fail without touching the database come
 * before the transaction. pickTechnician also serves UpdateRepair, so both apply the same rule to
 * names.
 */
#include "domain/intake.h"

#include <algorithm>

#include "domain/device_details.h"
#include "domain/money.h"
#include "domain/repair_cache.h"
#include "domain/repairs.h"
#include "store/sql.h"
#include "domain/status_workflow.h"
#include "base/text.h"
#include "domain/tracking_code.h"
#include "domain/unlock_codes.h"

namespace norvane::domain {

Result<std::string> pickTechnician(const TextList& list, const std::string& name) {
  const std::string collapsed = collapseSpaces(name);
  if (collapsed.empty()) return err("TECHNICIAN_REQUIRED");
  if (!list || list->empty()) return cutUtf8(collapsed, kMaxTechnicianBytes);
  // Returns the list's own spelling, so "ali" is stored as "Ali" when that is the entry.
  for (const std::string& t : *list)
    if (equalFold(t, collapsed)) return t;
  return err("INVALID_TECHNICIAN");
}

Result<RepairAnswer> CreateRepair(store::Store& store, const CreateRepairInput& in) {
  store::Store::Held held = store.lock();
  const Settings settings = readSettings(held);
  auto technician = pickTechnician(settings.Technicians, in.TechnicianName);
  if (!technician) return std::unexpected(technician.error());
  const std::string device = trimSpace(in.DeviceModel);
  if (device.empty()) return err("DEVICE_REQUIRED");
  const std::string issue = trimSpace(in.Issue);
  if (issue.empty()) return err("ISSUE_REQUIRED");
  if (!amountInRange(in.Price) || !amountInRange(in.Deposit) || !amountInRange(in.PartCost))
    return err(kInvalidAmount);
  if (in.WarrantyInvalid || (in.WarrantyDays && !warrantyInRange(*in.WarrantyDays))) return err(kInvalidWarranty);
  auto unlockCode = cleanUnlockCode(in.UnlockCode);
  if (!unlockCode) return std::unexpected(unlockCode.error());
  if (!in.CustomerLanguage.empty() && !isTemplateLanguage(in.CustomerLanguage)) return err("INVALID_LANGUAGE");

  const auto& open = kOpenStatuses;
  // A status that is not an open one is no error: the repair silently starts as "DEPOSITED".
  const std::string status =
      std::find(open.begin(), open.end(), in.Status) != open.end() ? in.Status : "DEPOSITED";
  // One time serves the creation, the status change, the cost, the payment and the first events,
  // so they all agree.
  const std::string t = formatISO(actionTime(in.At));

  // Every identifier is drawn before the transaction: when the random
  // source fails nothing is written and no reference number is used up.
  bool drawn = true;
  // A failed draw yields an empty id and leaves drawn false for good, whatever later draws give.
  // The record can thus be built straight through, with a single check of drawn before anything is
  // written.
  auto id = [&] {
    auto v = newID();
    drawn = drawn && v.has_value();
    return v.value_or("");
  };
  Repair r;
  r.ID = id();
  r.CustomerName = trimSpace(in.CustomerName);
  r.CustomerPhone = normalizePhone(in.CustomerPhone);
  // The request's language comes first, then the shop's if messages exist in it, and "fr" when the
  // shop's interface uses some other language.
  r.CustomerLanguage = !in.CustomerLanguage.empty()         ? in.CustomerLanguage
                       : isTemplateLanguage(settings.Lang) ? settings.Lang
                                                           : "fr";
  r.DeviceModel = device;
  r.Issue = issue;
  r.Issue2 = trimSpace(in.Issue2);
  r.Issue3 = trimSpace(in.Issue3);
  r.Notes = trimSpace(in.Notes);
  r.Status = status;
  r.TechnicianName = *technician;
  r.Imei = cleanImei(in.Imei);
  r.Condition = cleanCondition(in.Condition);
  r.ConditionNote = cleanConditionNote(in.ConditionNote);
  r.WarrantyDays = in.WarrantyDays;
  r.Price = in.Price;
  r.AmountPaid = in.Deposit;
  r.CreatedAt = t;
  r.StatusChangedAt = t;
  r.PaymentStatus = paymentStatusOf(r.AmountPaid, r.Price);
  if (in.PartCost > 0) r.Costs.push_back(Cost{id(), "PART", trimSpace(in.PartLabel), in.PartCost, t});
  if (in.Deposit > 0) r.Payments.push_back(Payment{id(), in.Deposit, "CASH", "Acompte au dépôt", t});
  // History opens with "DEPOSITED" even when the device is taken in under another open status; the
  // next line then adds the step from "DEPOSITED" to that status, at the same time.
  r.History.push_back(StatusEvent{id(), "", "DEPOSITED", "", t});
  if (status != "DEPOSITED") r.History.push_back(StatusEvent{id(), "DEPOSITED", status, "", t});
  if (!drawn) return err("RANDOM_SOURCE_FAILED");
  auto tracking = newTrackingCode();
  if (!tracking) return std::unexpected(tracking.error());
  r.TrackingCode = std::move(*tracking);

  store::Transaction tx(held.db());
  if (!tx.begun()) return std::unexpected(tx.begun().error());
  // Taken inside the transaction so that the number and the repair carrying it are stored
  // together.
  auto reference = nextRef(held, settings.RefPrefix);
  if (!reference) return std::unexpected(reference.error());
  r.Reference = *reference;

  auto row = writeRepair(held, r);
  if (!row) return std::unexpected(row.error());
  if (auto kept = setUnlockCode(held, r.ID, *unlockCode); !kept) return std::unexpected(kept.error());
  if (auto done = tx.commit(); !done) return std::unexpected(done.error());
  remember(store, held, r, *row);
  return answerWith(held, std::move(r));
}

}  // namespace norvane::domain
