/*
 * Changes a repair's payments and costs, each as one read-change-save run under the store lock
 * that ends in the view of the repair. Most operations pass mutate a lambda holding their own
 * rules; PayBalance spells the same steps out because it can finish without saving. Paid total and
 * payment status are derived from the payment list, so code that alters the list goes through
 * recompute before the save.
 */
#include "store/payments.h"

#include <functional>

#include "store/repairs.h"
#include "store/text.h"
#include "views/repair_view.h"

namespace norvane::store {
namespace {

// The shape of every change: lock, read, change (which may refuse), save,
// view. `change` returns an error code to refuse, or nothing.
Result<json::Object> mutate(Store& store, const std::string& id,
                            const std::function<Status(Repair&)>& change) {
  // Held until the view is built, so no other store operation slips between read and save;
  // `change` must not lock the store again.
  Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  // A refusal drops only this local copy; the stored row stays as it was.
  if (auto ok = change(r); !ok) return std::unexpected(ok.error());
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return views::present(r);
}

void recompute(Repair& r) {
  // The total comes first, since the status is worked out from it.
  r.AmountPaid = sumPayments(r.Payments);
  r.PaymentStatus = paymentStatusOf(r.AmountPaid, r.Price);
}

// Fails, leaving r as it was, when no identifier can be drawn.
Status addPayment(Repair& r, std::int64_t amount, const std::string& method, const std::string& note,
                  const std::string& at) {
  auto id = newID();
  if (!id) return std::unexpected(id.error());
  r.Payments.push_back(Payment{std::move(*id), amount, method.empty() ? "CASH" : method, note, at});
  recompute(r);
  return {};
}

}  // namespace

Result<json::Object> SetPaid(Store& store, const std::string& id, std::int64_t paid, const std::string& at) {
  return mutate(store, id, [&](Repair& r) -> Status {
    if (paymentLocked(r)) return err("PAYMENT_LOCKED");
    // The target is raised to 0, then capped at the price when there is one. With price 8000 and
    // 5000 paid, asking for 9000 gives target 8000 and a "Versement" of 3000; asking for 2000
    // gives a "Correction" of -3000.
    std::int64_t target = paid < 0 ? 0 : paid;
    if (r.Price && *r.Price < target) target = *r.Price;
    // Compared after the cap: a picked-up repair with 8000 paid and a price since lowered to 6000
    // is refused even when 8000 is asked for again.
    if (r.Status == "PICKED_UP" && target < r.AmountPaid) return err("CANNOT_REDUCE_AFTER_PICKUP");
    const std::int64_t diff = subMoney(target, r.AmountPaid);
    // No empty payment is added, though mutate still saves the repair.
    if (diff == 0) return {};
    return addPayment(r, diff, "CASH", diff > 0 ? "Versement" : "Correction", formatISO(actionTime(at)));
  });
}

Result<json::Object> AddPayment(Store& store, const std::string& id, std::int64_t amount,
                                const std::string& method, const std::string& note, const std::string& at) {
  return mutate(store, id, [&](Repair& r) -> Status {
    if (paymentLocked(r)) return err("PAYMENT_LOCKED");
    return addPayment(r, amount, method, note, formatISO(actionTime(at)));
  });
}

Result<json::Object> PayBalance(Store& store, const std::string& id) {
  Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  if (!r.Price) return err("PRICE_REQUIRED");
  const std::int64_t balance = subMoney(*r.Price, r.AmountPaid);
  // Tested before the payment lock, so a repair with nothing left to pay answers with its view,
  // not PAYMENT_LOCKED, and is not saved.
  if (balance <= 0) return views::present(r);
  if (paymentLocked(r)) return err("PAYMENT_LOCKED");
  if (auto added = addPayment(r, balance, "CASH", "Solde", nowISO()); !added)
    return std::unexpected(added.error());
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return views::present(r);
}

Result<json::Object> RemovePayment(Store& store, const std::string& id, const std::string& paymentId) {
  return mutate(store, id, [&](Repair& r) -> Status {
    // An unknown id removes nothing and still succeeds.
    std::erase_if(r.Payments, [&](const Payment& p) { return p.ID == paymentId; });
    recompute(r);
    return {};
  });
}

Result<json::Object> AddCost(Store& store, const std::string& id, const std::string& type,
                             const std::string& label, std::int64_t amount) {
  return mutate(store, id, [&](Repair& r) -> Status {
    auto lineId = newID();
    if (!lineId) return std::unexpected(lineId.error());
    // Any type but the exact text "OTHER", the empty one included, is stored as "PART". Costs do
    // not enter the paid total, so no recompute follows.
    r.Costs.push_back(Cost{std::move(*lineId), type == "OTHER" ? "OTHER" : "PART", trimSpace(label), amount, nowISO()});
    return {};
  });
}

Result<json::Object> RemoveCost(Store& store, const std::string& id, const std::string& costId) {
  return mutate(store, id, [&](Repair& r) -> Status {
    std::erase_if(r.Costs, [&](const Cost& c) { return c.ID == costId; });
    return {};
  });
}

}  // namespace norvane::store
