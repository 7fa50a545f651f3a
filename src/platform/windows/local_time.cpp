#include "platform/local_time.h"

#include "platform/windows/wide.h"

namespace norvane::platform {
namespace {

// The zone's rules for the year of the date itself where the system keeps
// them (the Ex form, missing from older systems and from Wine), else the
// rules in force now.
bool toLocal(const SYSTEMTIME& utc, SYSTEMTIME* local) {
  using ToLocalExFn = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);
  static const auto toLocalEx =
      win::systemFunction<ToLocalExFn>(L"kernel32.dll", "SystemTimeToTzSpecificLocalTimeEx");
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  if (toLocalEx && GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID)
    return toLocalEx(&zone, &utc, local);
  return SystemTimeToTzSpecificLocalTime(nullptr, &utc, local);
}

}  // namespace

// The system's time zone settings rather than the C runtime's localtime,
// which prefers a TZ variable when one is set and reads only the POSIX
// "EST5EDT" form of it: an inherited "Africa/Algiers" would silently mean UTC.
LocalClock localClock(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto utcDate = [&] {
    const auto day = floor<days>(t);
    return LocalClock{year_month_day(day), hh_mm_ss<seconds>(floor<seconds>(t - day))};
  };
  // FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
  using Ticks = duration<long long, std::ratio<1, 10'000'000>>;
  constexpr auto kFrom1601 = sys_days(year(1970) / January / 1) - sys_days(year(1601) / January / 1);
  const Ticks ticks = floor<Ticks>(t.time_since_epoch()) + Ticks(kFrom1601);
  if (ticks.count() < 0) return utcDate();  // before 1601: the UTC date is the best left
  const auto raw = static_cast<unsigned long long>(ticks.count());
  const FILETIME ft{static_cast<DWORD>(raw & 0xFFFFFFFFu), static_cast<DWORD>(raw >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&ft, &utc) || !toLocal(utc, &local)) return utcDate();
  return {year_month_day(year(local.wYear), month(local.wMonth), day(local.wDay)),
          hh_mm_ss<seconds>(hours(local.wHour) + minutes(local.wMinute) + seconds(local.wSecond))};
}

std::chrono::year_month_day localDate(std::chrono::system_clock::time_point t) { return localClock(t).date; }

}  // namespace norvane::platform
