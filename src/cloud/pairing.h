// Pairing a PC with a shop: the one-time codes an operator makes, and their
// exchange for the PC's token. Each function takes the connection it runs on
// and opens its own transaction.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "cloud/pg_connection.h"
#include "cloud/service.h"
#include "cloud/utc_time.h"

namespace norvane::cloud {

// A new code for shopId, valid kPairingCodeLife from now; the shop's codes
// not yet used are dropped. The code, or SHOP_UNKNOWN.
pg::Outcome<Result<std::string>> makePairingCode(pg::Connection& c, std::string_view shopId, Micros now);

// Pair's whole work (service.h), the rate limit included, on one connection.
pg::Outcome<Answer> pair(pg::Connection& c, std::string_view body, std::string_view address, Micros now);

}  // namespace norvane::cloud
