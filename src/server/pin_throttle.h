// Slows down guessing of the interface PIN. The first kFreePinFailures wrong
// PINs in a row cost nothing; from then on every attempt must wait out a
// delay that starts at 1 s after the fifth wrong PIN and doubles with each
// further one, up to 5 minutes. While a delay runs, attempts are refused
// without looking at the PIN. A right PIN ends the run of failures.
//
// Guesses are counted in two buckets that never touch each other:
// - kSession: guesses that carry this run's session token (the window's
//   lock screen, and the current PIN that "pin/set" asks for);
// - kAnonymous: every guess without it (any other program on the PC).
// So a flood of wrong guesses from a program without the token locks only
// its own bucket, and the right PIN typed in the window is still checked.
//
// Both buckets persist in the key-value table, so a restart keeps them:
// the anonymous bucket as "pinFailures" (wrong PINs in a row, decimal) and
// "pinLockedUntil" (the end of the running delay, UTC milliseconds since
// 1970, decimal; "0" when none), the session bucket as
// "sessionPinFailures" and "sessionPinLockedUntil". The session bucket
// belongs to the window rather than to one token: closing and opening the
// program draws a new token but must not start the count afresh. Values
// that do not read as numbers count as 0. A lock end further ahead than
// the current delay (the clock went back) is pulled in to now plus that
// delay, so a clock turned back never locks for longer.
//
// A PinThrottle is a view over one bucket of one store and one clock; any
// thread may make one. Every operation takes the store lock once, briefly,
// for one write transaction (so another process on the same database is
// kept out too), and none runs the slow PIN hash, except guess(), which
// runs it between two of them, outside the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/error.h"
#include "store/store.h"

namespace norvane::server {

inline constexpr std::int64_t kFreePinFailures = 5;
inline constexpr std::chrono::milliseconds kFirstPinDelay{1000};
inline constexpr std::chrono::milliseconds kLongestPinDelay{5 * 60 * 1000};

// The wall clock; tests pass a fake one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Whose guesses are counted: see the top of this file.
enum class PinBucket { kSession, kAnonymous };

// The bucket of a guess that does or does not carry this run's session.
constexpr PinBucket pinBucketFor(bool withSession) {
  return withSession ? PinBucket::kSession : PinBucket::kAnonymous;
}

// What became of one guess: right or wrong, or refused unchecked while a
// delay runs (retryAfter: the whole seconds left, at least 1).
struct PinGuess {
  bool right = false;
  std::int64_t retryAfter = 0;
};

// The delay owed after `failures` wrong PINs in a row: zero below
// kFreePinFailures, then kFirstPinDelay doubled for each further failure,
// never more than kLongestPinDelay.
std::chrono::milliseconds pinDelay(std::int64_t failures);

class PinThrottle {
 public:
  PinThrottle(store::Store& store, PinBucket bucket, WallClock clock);
  // On the system clock.
  PinThrottle(store::Store& store, PinBucket bucket)
      : PinThrottle(store, bucket, [] { return std::chrono::system_clock::now(); }) {}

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

  // Forgets the failures: after a right PIN. Errors: the database's.
  Status succeeded();

  // The failures in a row as stored.
  std::int64_t failures();

  // One guess of pin at verifier, the whole policy: admit(), then the slow
  // check outside the lock, then failed() or succeeded(). Errors: the
  // database's, when the guess could not be admitted (the PIN is then not
  // checked) or its outcome not stored.
  Result<PinGuess> guess(const std::string& verifier, const std::string& pin);

 private:
  // Both values of the bucket, under the caller's lock.
  Status write(const store::Store::Held& held, std::int64_t failures, std::int64_t lockedUntil);

  store::Store& store_;
  const char* failuresKey_;
  const char* lockedUntilKey_;
  WallClock clock_;
};

}  // namespace norvane::server
