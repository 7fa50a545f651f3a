/*
 * Breaks a time point into local calendar fields and rebuilds them as a chrono date.
 */
#include "platform/local_time.h"

#include <time.h>

namespace norvane::platform {

std::chrono::year_month_day localDate(std::chrono::system_clock::time_point t) {
  const time_t secs = std::chrono::system_clock::to_time_t(t);
  tm parts{};
  if (!localtime_r(&secs, &parts))  // out of range: the UTC date is the best left
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(t));
  // tm counts years from 1900 and months from 0: 5 March 2024 arrives as 124, 2 and 5.
  return std::chrono::year_month_day(std::chrono::year(parts.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(parts.tm_mday)));
}

}  // namespace norvane::platform
