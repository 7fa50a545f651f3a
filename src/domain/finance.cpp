/*
 * Derives a repair's cost totals, margin and balance from its cost lines, price and amount paid.
 */
#include "domain/finance.h"

#include "domain/money.h"

namespace norvane::domain {

Finance computeFinance(const Repair& r) {
  Finance f;
  for (const Cost& c : r.Costs) {
    if (c.Type == "PART") f.PartsCost = saturatingAdd(f.PartsCost, c.Amount);
    else f.OtherCost = saturatingAdd(f.OtherCost, c.Amount);
  }
  f.TotalCost = saturatingAdd(f.PartsCost, f.OtherCost);
  const bool notRepaired = r.Status == "NOT_REPAIRED";
  // A repair not done earns nothing whatever its price: price 5000 with costs of 1200 gives a
  // margin of -1200.
  const std::int64_t revenue = notRepaired ? 0 : r.Price.value_or(0);
  if (r.Price || notRepaired) f.Margin = saturatingSub(revenue, f.TotalCost);
  if (r.Price) {
    const std::int64_t owed = saturatingSub(*r.Price, r.AmountPaid);
    f.Balance = owed < 1 ? 0 : owed;
  }
  return f;
}

}  // namespace norvane::domain
