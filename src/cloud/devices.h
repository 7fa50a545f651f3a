// The PCs paired with shops, found by their token. Runs on the connection it
// is given.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cloud/pg_connection.h"
#include "cloud/service.h"
#include "cloud/utc_time.h"

namespace norvane::cloud {

struct Device {
  std::string shopId;
  std::string tokenHash;  // raw SHA-256 of the token
};

// The device of token when token and fingerprint are a current pair, else
// the refusal to answer: TOKEN_UNKNOWN, TOKEN_REPLACED, TOKEN_REVOKED,
// FINGERPRINT_MISMATCH, or 429 RATE_LIMITED once the address has sent
// kUnknownTokens unknown tokens in the window (an unknown token is counted
// before it is answered). One statement, no transaction.
pg::Outcome<std::expected<Device, Answer>> admitDevice(pg::Connection& c, std::string_view token,
                                                      std::string_view fingerprint, std::string_view address,
                                                      Micros now);

// The refusal for a device no longer current (TOKEN_REPLACED or
// TOKEN_REVOKED), read again, e.g. after it was retired during a push.
pg::Outcome<Answer> retiredAnswer(pg::Connection& c, const Device& d);

}  // namespace norvane::cloud
