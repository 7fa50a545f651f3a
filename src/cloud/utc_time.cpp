/*
 * Converts between instants and fixed-layout UTC texts through the chrono calendar types. parseUtc
 * checks the layout first, then the time ranges and the calendar date, and adds the parts up last.
 * formatUtc goes the other way, splitting an instant into its day and the microseconds within that
 * day.
 */
#include "cloud/utc_time.h"

#include <cstdio>

namespace norvane::cloud {
namespace {

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<Micros> parseUtc(std::string_view s) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  // The size test runs before the first direct index, so s[4] to s[19] exist below; 20 bytes is
  // the form without a fraction.
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  std::size_t i = 19;
  long micros = 0;
  if (s[i] == '.') {
    std::size_t n = 0;
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
      if (n < 6) micros = micros * 10 + (s[i] - '0');
    if (n == 0 || n > 9) return std::nullopt;
    // Scales a short fraction up to microseconds: ".5" leaves micros at 5 and n at 1, and five
    // rounds make 500000.
    for (; n < 6; ++n) micros *= 10;
  }
  if (i + 1 != s.size() || (s[i] != 'Z' && s[i] != 'z')) return std::nullopt;
  if (y < 1 || h > 23 || mi > 59 || se > 59) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return Micros(sys_days(date)) + hours(h) + minutes(mi) + seconds(se) + microseconds(micros);
}

std::string formatUtc(Micros t) {
  using namespace std::chrono;
  // floor rounds toward the past, which keeps inDay non-negative before 1970: one microsecond
  // before the epoch gives 1969-12-31 and 23:59:59.999999.
  const sys_days day = floor<days>(t);
  const year_month_day date(day);
  const auto inDay = t - day;
  const long long us = inDay.count();
  const long long secs = us / 1000000, frac = us % 1000000;
  char buf[80];
  if (frac == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), secs / 3600,
                  secs / 60 % 60, secs % 60);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), secs / 3600,
                  secs / 60 % 60, secs % 60, frac);
  return buf;
}

Micros toMicros(std::chrono::system_clock::time_point now) {
  return std::chrono::floor<std::chrono::microseconds>(now);
}

}  // namespace norvane::cloud
