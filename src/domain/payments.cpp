#include "domain/payments.h"

#include <functional>

#include "domain/money.h"
#include "domain/repairs.h"
#include "base/text.h"

namespace norvane::domain {
namespace {

// The shape of every change: lock, read, change (which may refuse), save,
// answer. `change` returns an error code to refuse, or nothing.
Result<RepairAnswer> mutate(store::Store& store, const std::string& id,
                            const std::function<Status(Repair&)>& change) {
  store::Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  if (auto ok = change(r); !ok) return std::unexpected(ok.error());
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return answerWith(held, std::move(r));
}

// Re-derives the total paid from the lines. Refused when the sum does not
// fit 64 bits, or, with `bounded`, when it leaves the money bound: a change
// that adds money must leave a figure the store can take; one that drops a
// line may leave a total from older records as it is.
Status recompute(Repair& r, bool bounded) {
  const std::optional<std::int64_t> sum = sumPayments(r.Payments);
  if (!sum || (bounded && !amountInRange(*sum))) return err(kInvalidAmount);
  r.AmountPaid = *sum;
  r.PaymentStatus = paymentStatusOf(r.AmountPaid, r.Price);
  return {};
}

// Fails, leaving r as it was, when no identifier can be drawn.
Status addPayment(Repair& r, std::int64_t amount, const std::string& method, const std::string& note,
                  const std::string& at) {
  auto id = newID();
  if (!id) return std::unexpected(id.error());
  r.Payments.push_back(Payment{std::move(*id), amount, method.empty() ? "CASH" : method, note, at});
  return recompute(r, true);
}

// The parts, other and total cost sums are each within the money bound.
bool costsInRange(const std::vector<Cost>& costs) {
  ExactSum parts, other, total;
  for (const Cost& c : costs) {
    (c.Type == "PART" ? parts : other).add(c.Amount);
    total.add(c.Amount);
  }
  auto fits = [](const ExactSum& sum) { return sum.value() && amountInRange(*sum.value()); };
  return fits(parts) && fits(other) && fits(total);
}

}  // namespace

Result<RepairAnswer> SetPaid(store::Store& store, const std::string& id, const PaidInput& in) {
  const std::int64_t paid = in.Paid;
  const std::string& at = in.At;
  return mutate(store, id, [&](Repair& r) -> Status {
    if (paymentLocked(r)) return err("PAYMENT_LOCKED");
    std::int64_t target = paid < 0 ? 0 : paid;
    if (r.Price && *r.Price < target) target = *r.Price;
    if (r.Status == "PICKED_UP" && target < r.AmountPaid) return err("CANNOT_REDUCE_AFTER_PICKUP");
    if (!amountInRange(paid)) return err(kInvalidAmount);
    const std::optional<std::int64_t> diff = checkedSub(target, r.AmountPaid);
    if (!diff) return err(kInvalidAmount);
    if (*diff == 0) return {};
    return addPayment(r, *diff, "CASH", *diff > 0 ? "Versement" : "Correction", formatISO(actionTime(at)));
  });
}

Result<RepairAnswer> AddPayment(store::Store& store, const std::string& id, const PaymentInput& in) {
  const std::int64_t amount = in.Amount;
  const std::string& method = in.Method;
  const std::string& note = in.Note;
  const std::string& at = in.At;
  return mutate(store, id, [&](Repair& r) -> Status {
    if (paymentLocked(r)) return err("PAYMENT_LOCKED");
    if (!amountInRange(amount)) return err(kInvalidAmount);
    return addPayment(r, amount, method, note, formatISO(actionTime(at)));
  });
}

Result<RepairAnswer> PayBalance(store::Store& store, const std::string& id) {
  store::Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  if (!r.Price) return err("PRICE_REQUIRED");
  if (*r.Price <= r.AmountPaid) return answerWith(held, std::move(r));
  if (paymentLocked(r)) return err("PAYMENT_LOCKED");
  const std::optional<std::int64_t> balance = checkedSub(*r.Price, r.AmountPaid);
  if (!balance) return err(kInvalidAmount);
  if (auto ok = addPayment(r, *balance, "CASH", "Solde", nowISO()); !ok) return std::unexpected(ok.error());
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return answerWith(held, std::move(r));
}

Result<RepairAnswer> RemovePayment(store::Store& store, const std::string& id, const std::string& paymentId) {
  return mutate(store, id, [&](Repair& r) -> Status {
    std::erase_if(r.Payments, [&](const Payment& p) { return p.ID == paymentId; });
    return recompute(r, false);
  });
}

Result<RepairAnswer> AddCost(store::Store& store, const std::string& id, const CostInput& in) {
  const std::string& type = in.Type;
  const std::string& label = in.Label;
  const std::int64_t amount = in.Amount;
  return mutate(store, id, [&](Repair& r) -> Status {
    if (!amountInRange(amount)) return err(kInvalidAmount);
    auto lineId = newID();
    if (!lineId) return std::unexpected(lineId.error());
    r.Costs.push_back(Cost{std::move(*lineId), type == "OTHER" ? "OTHER" : "PART", trimSpace(label), amount, nowISO()});
    if (!costsInRange(r.Costs)) return err(kInvalidAmount);
    return {};
  });
}

Result<RepairAnswer> RemoveCost(store::Store& store, const std::string& id, const std::string& costId) {
  return mutate(store, id, [&](Repair& r) -> Status {
    std::erase_if(r.Costs, [&](const Cost& c) { return c.ID == costId; });
    return {};
  });
}

}  // namespace norvane::domain
