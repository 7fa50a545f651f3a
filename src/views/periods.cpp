/*
 * Converts between instants and the shop's calendar, and turns a period name into a half-open
 * window of shop midnights. One fixed offset links the two sides: it is added to an instant before
 * its date is read, and taken off a civil midnight to get the instant back. resolvePeriod builds
 * its windows on these conversions, resolveBoundedPeriod adds the length check, and previousRange
 * works on a window already resolved.
 */
#include "views/periods.h"

#include <cstdio>

namespace norvane::views {
namespace {

using std::chrono::days;

std::int64_t offset() { return kShopZone.offsetSeconds; }

// Division in C++ truncates toward zero, so 1 is taken off when there is a remainder and the signs
// differ. One second before the epoch gives floorDiv(-1, 86400) = 0 - 1 = -1, the day before, not
// day 0. b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 00:00 shop time of the given civil date.
Seconds shopMidnight(std::chrono::year_month_day d) {
  // sys_days reads the date as UTC midnight; the shop reaches that midnight an hour earlier, so
  // 2025-03-01 starts at 23:00 UTC on February 28.
  return Seconds{std::chrono::sys_days{d}} - std::chrono::seconds{offset()};
}

std::chrono::year_month_day shopDate(Seconds t) {
  return std::chrono::year_month_day{std::chrono::floor<days>(t + std::chrono::seconds{offset()})};
}

// Strict "YYYY-MM-DD" of a day that exists.
bool strictDate(const std::string& s, std::chrono::year_month_day& out) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // Checking for digits first keeps std::stoi from throwing, and refuses the signs and leading
  // spaces it would accept.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
  out = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                    std::chrono::day{static_cast<unsigned>(d)}};
  return out.ok();
}

}  // namespace

std::int64_t localDayNumber(std::int64_t unixSeconds) { return floorDiv(unixSeconds + offset(), 86400); }

Seconds startOfLocalDay(Seconds t) { return shopMidnight(shopDate(t)); }

std::string localDateKey(Seconds t) {
  const auto d = shopDate(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::string formatShopTime(Seconds t) {
  std::string s = formatISO(t + std::chrono::seconds{offset()});
  s.pop_back();  // the "Z"
  const std::int64_t o = offset();
  char buf[16];  // "+01:00"; room for any offset the compiler can imagine
  std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", o < 0 ? '-' : '+', static_cast<long long>(std::abs(o) / 3600),
                static_cast<long long>(std::abs(o) % 3600 / 60));
  return s + buf;
}

Period resolvePeriod(const std::string& name, const std::string& from, const std::string& to) {
  return resolvePeriod(name, from, to, nowSeconds());
}

Period resolvePeriod(const std::string& name, const std::string& from, const std::string& to, Seconds now) {
  const Seconds today = startOfLocalDay(now);
  // A day is exactly 24 hours here only because the zone has no daylight saving.
  const Seconds tomorrow = today + days{1};
  Period p{today, tomorrow, name.empty() ? "today" : name, 1};
  const std::string& key = p.Key;
  if (key == "yesterday") {
    p.From = today - days{1};
    p.To = today;
  } else if (key == "week") {
    const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{shopDate(now)}}.c_encoding();
    // c_encoding counts from Sunday = 0, so this is the number of days since Monday: Monday gives
    // 7 % 7 = 0, Sunday gives 6.
    p.From = today - days{(weekday + 6) % 7};
  } else if (key == "last7") {
    // Today is one of the seven days, hence six back.
    p.From = today - days{6};
  } else if (key == "last30") {
    p.From = today - days{29};
  } else if (key == "month") {
    const auto d = shopDate(now);
    p.From = shopMidnight(d.year() / d.month() / std::chrono::day{1});
  } else if (key == "all") {
    p.From = shopMidnight(std::chrono::year{2000} / std::chrono::January / std::chrono::day{1});
  } else if (key == "custom") {
    std::chrono::year_month_day f, t;
    // Both dates must read; otherwise the window stays today's while Key remains "custom".
    if (strictDate(from, f) && strictDate(to, t)) {
      p.From = shopMidnight(f);
      // The "to" day is included, so the excluded end is the midnight after it; equal dates give a
      // window of one day.
      p.To = shopMidnight(t) + days{1};
    }
  }
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(p.To - p.From).count();
  // Rounds to the nearest day: 72 hours give 3.5, cut to 3. Days is then held to at least 1.
  const auto n = static_cast<std::int64_t>(static_cast<double>(hours) / 24.0 + 0.5);
  p.Days = n < 1 ? 1 : n;
  return p;
}

Period previousRange(const Period& p) {
  Period q = p;
  q.To = p.From;
  // For "week" on a Wednesday, Monday to Wednesday, this gives the Friday to Sunday before.
  q.From = p.From - (p.To - p.From);
  return q;
}

Status checkPeriodLength(const Period& p) {
  if (p.Key == "custom" && p.Days > kMaxCustomDays) return err(ErrorCode::kPERIOD_TOO_LONG);
  return {};
}

Result<Period> resolveBoundedPeriod(const std::string& name, const std::string& from, const std::string& to,
                                    Seconds now) {
  Period p = resolvePeriod(name, from, to, now);
  if (auto ok = checkPeriodLength(p); !ok) return std::unexpected(ok.error());
  return p;
}

}  // namespace norvane::views
