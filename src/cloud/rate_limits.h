// Per-key limits over fixed windows, kept in the database so that every
// instance counts the same hits. A window opens at a key's first hit and
// lasts `window`; a later hit after it opens a new one. Runs on the
// connection it is given, outside or inside the caller's transaction.
#pragma once

#include <chrono>
#include <string>

#include "cloud/pg_connection.h"
#include "cloud/utc_time.h"

namespace norvane::cloud {

// Counts one hit for key at now: the hits of its window so far, this one
// included. A hit that opens a new window also clears up to 100 keys whose
// windows ended more than a day ago.
pg::Outcome<int> countHit(pg::Connection& c, const std::string& key, Micros now, std::chrono::minutes window);
// The hits of key's window at now, without counting one (0 when its window
// has ended).
pg::Outcome<int> hitsSoFar(pg::Connection& c, const std::string& key, Micros now, std::chrono::minutes window);

// window as a PostgreSQL interval's text ("900 seconds").
std::string intervalText(std::chrono::minutes window);

// The key for a route and an address (its first 100 bytes, each byte
// that is not printable ASCII as '?').
std::string limitKey(std::string_view route, std::string_view address);

}  // namespace norvane::cloud
