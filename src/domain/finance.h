// The money figures of one repair. Pure; thread-safe. Sums saturate at the
// 64-bit limits (domain/money.h), so a record stored before amounts were
// bounded shows its limit rather than a wrapped figure.
#pragma once

#include <cstdint>
#include <optional>

#include "domain/repair_record.h"

namespace norvane::domain {

struct Finance {
  std::int64_t PartsCost = 0;           // cost lines of type exactly "PART"
  std::int64_t OtherCost = 0;           // every other cost line
  std::int64_t TotalCost = 0;
  std::optional<std::int64_t> Margin;   // revenue - total cost; absent without price unless not repaired
  std::int64_t Balance = 0;             // still owed, never negative
};

Finance computeFinance(const Repair& r);

}  // namespace norvane::domain
