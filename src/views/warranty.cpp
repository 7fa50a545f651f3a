#include "views/warranty.h"

#include "views/periods.h"

namespace norvane::views {

std::int64_t warrantyDaysOf(const domain::Repair& r, std::int64_t shopDays) {
  return r.WarrantyDays.value_or(shopDays);
}

Warranty warrantyOf(const domain::Repair& r, std::int64_t shopDays, Seconds now) {
  const std::int64_t days = warrantyDaysOf(r, shopDays);
  if (days <= 0 || r.PickedUpAt.empty()) return {};
  const auto picked = parseISO(r.PickedUpAt);
  if (!picked) return {};
  // The zone has no daylight saving: a shop midnight plus whole days is
  // a shop midnight.
  const std::string until = localDateKey(startOfLocalDay(*picked) + std::chrono::days{days});
  return Warranty{until, localDateKey(now) <= until};
}

}  // namespace norvane::views
