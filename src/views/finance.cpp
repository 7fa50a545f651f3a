/*
 * Works out one repair's costs, margin and balance; a price of 100 with 30 of parts and 40 paid
 * gives margin 70 and balance 60.
 */
#include "views/finance.h"

namespace norvane::views {

using store::addMoney;
using store::subMoney;

Finance computeFinance(const store::Repair& r) {
  Finance f;
  for (const store::Cost& c : r.Costs) {
    if (c.Type == "PART") f.PartsCost = addMoney(f.PartsCost, c.Amount);
    else f.OtherCost = addMoney(f.OtherCost, c.Amount);
  }
  f.TotalCost = addMoney(f.PartsCost, f.OtherCost);
  const bool notRepaired = r.Status == "NOT_REPAIRED";
  const std::int64_t revenue = notRepaired ? 0 : r.Price.value_or(0);
  // Not repaired means no revenue, so costs of 30 give -30, price or not.
  if (r.Price || notRepaired) f.Margin = subMoney(revenue, f.TotalCost);
  if (r.Price) {
    const std::int64_t owed = subMoney(*r.Price, r.AmountPaid);
    f.Balance = owed < 1 ? 0 : owed;
  }
  return f;
}

}  // namespace norvane::views
