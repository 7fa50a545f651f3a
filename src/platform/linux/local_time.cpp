#include "platform/local_time.h"

#include <time.h>

namespace norvane::platform {

LocalClock localClock(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const time_t secs = system_clock::to_time_t(t);
  tm parts{};
  if (!localtime_r(&secs, &parts)) {  // out of range: the UTC date and time are the best left
    const auto day = floor<days>(t);
    return {year_month_day(day), hh_mm_ss<seconds>(floor<seconds>(t - day))};
  }
  // A leap second (tm_sec 60) reads as the last second of its minute.
  const seconds ofDay = hours(parts.tm_hour) + minutes(parts.tm_min) + seconds(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  return {year_month_day(year(parts.tm_year + 1900), month(static_cast<unsigned>(parts.tm_mon + 1)),
                         day(static_cast<unsigned>(parts.tm_mday))),
          hh_mm_ss<seconds>(ofDay)};
}

std::chrono::year_month_day localDate(std::chrono::system_clock::time_point t) { return localClock(t).date; }

}  // namespace norvane::platform
