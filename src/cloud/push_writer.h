// Writes a checked push for its device, in one transaction on the
// connection it is given: all of it or nothing.
#pragma once

#include "cloud/devices.h"
#include "cloud/pg_connection.h"
#include "cloud/push.h"
#include "cloud/service.h"
#include "cloud/utc_time.h"

namespace norvane::cloud {

// Stores the push's items (each kept by shop, kind and local id; the newest
// "at" wins; an equal "at" with other content replaces it, the same content
// writes nothing), its set-aside items (the same item once per shop) and
// the device's last push time and texts. Answers
// {"ok":true,"accepted":N,"rejected":M,"error":""}, or the device's refusal
// (TOKEN_REPLACED, TOKEN_REVOKED) when it was retired since it was admitted,
// and then writes nothing. An item the database itself refuses (a rule of
// the schema it breaks) is set aside as STORE_FAILED and the rest stored,
// so no item can block a shop's queue. A failure of the database rolls
// everything back and is returned.
pg::Outcome<Answer> writePush(pg::Connection& c, const Device& device, Push push, Micros now);

}  // namespace norvane::cloud
