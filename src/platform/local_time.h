// The computer's own calendar: dates in the time zone the PC is set to.
// Safe from any thread.
#pragma once

#include <chrono>

namespace norvane::platform {

// The calendar date of t in the computer's local time zone.
std::chrono::year_month_day localDate(std::chrono::system_clock::time_point t);

}  // namespace norvane::platform
