/*
 * Keeps one row per key with the start of its window and its hits, and leaves the arithmetic to
 * SQL. countHit adds a hit and hitsSoFar reads without adding. The row does not hold the window's
 * length, so calls for one key must pass the same window.
 */
#include "cloud/rate_limits.h"

namespace norvane::cloud {
namespace {

// One statement counts and returns, so hits at the same moment get different numbers. Both CASEs
// see the old row and therefore agree. With 15 minutes from 10:00, a hit at 10:14 adds one and a
// hit at 10:15 starts again at 1.
constexpr pg::Statement kCount{"rate_count",
                               "INSERT INTO rate_limits AS l (key, window_start, hits) VALUES ($1, $2, 1) "
                               "ON CONFLICT (key) DO UPDATE SET "
                               "window_start = CASE WHEN l.window_start + $3::interval <= $2::timestamptz "
                               "THEN $2::timestamptz ELSE l.window_start END, "
                               "hits = CASE WHEN l.window_start + $3::interval <= $2::timestamptz "
                               "THEN 1 ELSE l.hits + 1 END "
                               "RETURNING hits"};
constexpr pg::Statement kSoFar{"rate_so_far",
                               "SELECT CASE WHEN window_start + $3::interval <= $2::timestamptz THEN 0 "
                               "ELSE hits END FROM rate_limits WHERE key = $1"};
constexpr pg::Statement kClear{"rate_clear",
                               "DELETE FROM rate_limits WHERE key IN (SELECT key FROM rate_limits "
                               "WHERE window_start < $1::timestamptz - interval '1 day' LIMIT 100)"};

}  // namespace

pg::Outcome<int> countHit(pg::Connection& c, const std::string& key, Micros now, std::chrono::minutes window) {
  const std::string at = formatUtc(now);
  auto r = c.run(kCount, {key, at, intervalText(window)});
  if (!r) return std::unexpected(r.error());
  const int hits = std::stoi(std::string(r->text(0, 0)));
  // Clearing is tied to a new window, so further hits in it skip the delete. If the delete fails,
  // its error is returned instead of the count.
  if (hits == 1) {
    if (auto d = c.run(kClear, {at}); !d) return std::unexpected(d.error());
  }
  return hits;
}

pg::Outcome<int> hitsSoFar(pg::Connection& c, const std::string& key, Micros now, std::chrono::minutes window) {
  auto r = c.run(kSoFar, {key, formatUtc(now), intervalText(window)});
  if (!r) return std::unexpected(r.error());
  // No row means the key was never counted or has been cleared.
  return r->count() == 0 ? 0 : std::stoi(std::string(r->text(0, 0)));
}

std::string intervalText(std::chrono::minutes window) {
  return std::to_string(window.count() * 60) + " seconds";
}

std::string limitKey(std::string_view route, std::string_view address) {
  std::string key(route);
  key += ':';
  // An address is printable ASCII; anything else (which PostgreSQL's UTF-8
  // text might not take) is kept as '?'.
  for (char ch : address.substr(0, 100)) key += (ch > 0x20 && ch < 0x7F) ? ch : '?';
  return key;
}

}  // namespace norvane::cloud
