// The export that brings a shop's records back on a new PC, page by page,
// and the cursors between its pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cloud/pg_connection.h"
#include "cloud/service.h"
#include "cloud/utc_time.h"

namespace norvane::cloud {

// A position in a shop's records, in (kind, local id) order.
struct Position {
  std::string kind, localId;
};

// The opaque cursor for the records after p in shop's export. It names the
// shop, so a cursor is a position in its own shop only.
std::string cursorAfter(std::string_view shop, const Position& p);
// The position of cursor when it is one of shop's, else nullopt (another
// shop's, or made up).
std::optional<Position> readCursor(std::string_view cursor, std::string_view shop);

// Export's whole work (service.h) on one connection: the token checked as
// for a push, then one page of the token's shop's records.
pg::Outcome<Answer> exportPage(pg::Connection& c, std::string_view body, std::string_view address, Micros now);

}  // namespace norvane::cloud
