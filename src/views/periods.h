// Reporting periods counted in whole days of the shop's fixed zone (UTC+1,
// no daylight saving), whatever the computer's own zone. Pure functions of
// their inputs and the current time; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/times.h"

namespace norvane::views {

// A fixed offset zone without daylight saving.
struct ShopZone {
  std::string_view name;
  int offsetSeconds;
};

// "Africa/Algiers", 3600 seconds east of UTC, whatever the PC's own zone.
inline constexpr ShopZone kShopZone{"Africa/Algiers", 3600};

struct Period {
  Seconds From;     // a shop midnight, included
  Seconds To;       // a shop midnight, excluded
  std::string Key;  // the name as asked ("today" when none)
  std::int64_t Days = 1;
};

// 00:00 in the shop zone of the shop day holding t.
Seconds startOfLocalDay(Seconds t);

// The shop day of t as "YYYY-MM-DD".
std::string localDateKey(Seconds t);

// The shop day number of t (days since 1970-01-01 in the shop zone).
std::int64_t localDayNumber(std::int64_t unixSeconds);

// t written in the shop zone, e.g. "2025-03-01T00:00:00+01:00".
std::string formatShopTime(Seconds t);

// The window of a period name ("today", "yesterday", "week", "last7",
// "last30", "month", "all", "custom" with from/to as strict YYYY-MM-DD;
// anything else is today's window under its own name). Never fails.
Period resolvePeriod(const std::string& name, const std::string& from, const std::string& to);
Period resolvePeriod(const std::string& name, const std::string& from, const std::string& to, Seconds now);

// The window of equal length that ends where p starts; Key and Days kept.
Period previousRange(const Period& p);

// The longest custom period a read answers: a year with its leap day. The
// fixed names ("all" included) have no such bound.
inline constexpr std::int64_t kMaxCustomDays = 366;

// "PERIOD_TOO_LONG" for a custom period of more than kMaxCustomDays days;
// every other period passes (a custom pair that does not read is today's
// window). What a route checks before it reads anything.
Status checkPeriodLength(const Period& p);

// resolvePeriod, then checkPeriodLength.
Result<Period> resolveBoundedPeriod(const std::string& name, const std::string& from, const std::string& to,
                                    Seconds now);

}  // namespace norvane::views
