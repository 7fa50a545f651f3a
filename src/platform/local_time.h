// The computer's own calendar: dates in the time zone the PC is set to.
// Safe from any thread.
#pragma once

#include <chrono>

namespace norvane::platform {

// The calendar date of t in the computer's local time zone.
std::chrono::year_month_day localDate(std::chrono::system_clock::time_point t);

// The date and the time of day of t there, to the second.
struct LocalClock {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::seconds> time{std::chrono::seconds(0)};
};
LocalClock localClock(std::chrono::system_clock::time_point t);

}  // namespace norvane::platform
