// The customer's own code for a repair: 21 characters of an alphabet
// without look-alikes (about 104 bits), drawn at intake, kept in the record
// ("trackingCode"), so it travels to the cloud and into backups with it. The
// tracking address built on it lets a customer follow the repair; it never
// names the repair's identifier or reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "store/store.h"

namespace norvane::domain {

// No 0/O, 1/I/L: a code is read off a ticket and typed again.
inline constexpr std::string_view kTrackingAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kTrackingLength = 21;

// A new code from the system's random source, each character drawn
// uniformly (rejection sampling); "RANDOM_SOURCE_FAILED" when the source
// fails. Pure apart from the source; thread-safe.
Result<std::string> newTrackingCode();

// The code as stored (letters in upper case) when text is one, else
// nullopt. Pure.
std::optional<std::string> normalizeTrackingCode(std::string_view text);

// Gives a code to every repair that is neither deleted nor picked up and
// has none, each saved as every write is (updatedAt stamped, queued for
// the cloud), all in one transaction under the lock. Returns how many got
// one. "RANDOM_SOURCE_FAILED" (every code is drawn before anything is
// written) or the database's error: nothing is stored then.
Result<int> GiveTrackingCodes(store::Store& store);

}  // namespace norvane::domain
