// Slows down guessing of the interface PIN. The first kFreePinFailures wrong
// PINs in a row cost nothing; from then on every attempt must wait out a
// delay that starts at 1 s after the fifth wrong PIN and doubles with each
// further one, up to 5 minutes. While a delay runs, attempts are refused
// without looking at the PIN. A right PIN ends the run of failures.
//
// The state lives in the key-value table, so a restart keeps it:
// "pinFailures" (wrong PINs in a row, decimal) and "pinLockedUntil" (the
// end of the running delay, UTC milliseconds since 1970, decimal; "0" when
// none). Values that do not read as numbers count as 0. A lock end further
// ahead than the current delay (the clock went back) is pulled in to now
// plus that delay, so a clock turned back never locks for longer.
//
// A PinThrottle is a view over one store and one clock; any thread may make
// one. Every operation takes the store lock once, briefly, for one write
// transaction (so another process on the same database is kept out too);
// none runs the slow PIN hash.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "base/error.h"
#include "store/store.h"

namespace norvane::server {

inline constexpr std::int64_t kFreePinFailures = 5;
inline constexpr std::chrono::milliseconds kFirstPinDelay{1000};
inline constexpr std::chrono::milliseconds kLongestPinDelay{5 * 60 * 1000};

// The wall clock; tests pass a fake one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The delay owed after `failures` wrong PINs in a row: zero below
// kFreePinFailures, then kFirstPinDelay doubled for each further failure,
// never more than kLongestPinDelay.
std::chrono::milliseconds pinDelay(std::int64_t failures);

class PinThrottle {
 public:
  PinThrottle(store::Store& store, WallClock clock) : store_(store), clock_(std::move(clock)) {}
  // On the system clock.
  explicit PinThrottle(store::Store& store)
      : PinThrottle(store, [] { return std::chrono::system_clock::now(); }) {}

  // Asks to check one PIN. While a delay runs: the whole seconds left
  // (at least 1), and nothing stored changes except a lock end pulled in
  // after the clock went back. Otherwise 0, and the attempt is already
  // stored as a wrong one (starting the next delay when it is due), so
  // attempts made side by side cannot outrun the count; then call failed()
  // or succeeded() with the outcome. Errors: the database's, with nothing
  // changed; the caller must then not check the PIN.
  Result<std::int64_t> admit();

  // After a wrong PIN: a delay that admit() started runs from now, so the
  // time the hash took does not eat into it. Errors: the database's.
  Status failed();

  // Forgets the failures: after a right PIN, or when the PIN is replaced.
  // Errors: the database's.
  Status succeeded();

  // The failures in a row as stored.
  std::int64_t failures();

 private:
  store::Store& store_;
  WallClock clock_;
};

}  // namespace norvane::server
