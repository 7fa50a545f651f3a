// The warranty of a repair as the repair view shows it: counted in whole
// days of the shop's zone from the day the device was picked up. Pure
// functions of their inputs; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "domain/repair_record.h"
#include "base/times.h"

namespace norvane::views {

struct Warranty {
  // The last day covered, "YYYY-MM-DD" in the shop's zone: the pickup's
  // shop day plus the days. Absent without a pickup time or a warranty.
  std::optional<std::string> until;
  bool under = false;  // today (shop day of now) is not after `until`
};

// The days a repair's warranty lasts: its own when set, else the shop's.
std::int64_t warrantyDaysOf(const domain::Repair& r, std::int64_t shopDays);

Warranty warrantyOf(const domain::Repair& r, std::int64_t shopDays, Seconds now);

}  // namespace norvane::views
