/*
 * Limits PIN guesses with a failure count and a lock end kept in the store. guess() runs the
 * sequence: admit() refuses or books the attempt as a failure in advance, the slow hash runs with
 * no lock held, then failed() restarts the delay or succeeded() clears both values. Each step
 * reads the stored state anew inside its own transaction, so objects made for the same bucket
 * share one count.
 */
#include "server/pin_throttle.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

#include "server/pin_lock.h"
#include "store/sql.h"

namespace norvane::server {
namespace {

using std::chrono::milliseconds;

// The anonymous bucket keeps the names it had when it was the only one.
constexpr char kAnonymousFailuresKey[] = "pinFailures";
constexpr char kAnonymousLockedUntilKey[] = "pinLockedUntil";
constexpr char kSessionFailuresKey[] = "sessionPinFailures";
constexpr char kSessionLockedUntilKey[] = "sessionPinLockedUntil";

// Damaged values read as 0: a number that cannot be read must not lock the
// shop out.
std::int64_t readNumber(const std::string& text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that does not fit, so the end check turns "12x" into 0
  // too, as empty, negative and overflowing numbers are.
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return 0;
  return v;
}

std::int64_t epochMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// The store is held by reference and must outlive this object.
PinThrottle::PinThrottle(store::Store& store, PinBucket bucket, WallClock clock)
    : store_(store),
      failuresKey_(bucket == PinBucket::kSession ? kSessionFailuresKey : kAnonymousFailuresKey),
      lockedUntilKey_(bucket == PinBucket::kSession ? kSessionLockedUntilKey : kAnonymousLockedUntilKey),
      clock_(std::move(clock)) {}

Status PinThrottle::write(const store::Store::Held& held, std::int64_t failures, std::int64_t lockedUntil) {
  if (auto done = store_.kvSet(held, failuresKey_, std::to_string(failures)); !done) return done;
  return store_.kvSet(held, lockedUntilKey_, std::to_string(lockedUntil));
}

milliseconds pinDelay(std::int64_t failures) {
  if (failures < kFreePinFailures) return milliseconds(0);
  milliseconds d = kFirstPinDelay;
  // 5 failures give 1 s, 8 give 8 s, 13 give 256 s; 14 reach 512 s, cut to 300 s below. Stopping
  // at the limit also keeps a huge stored count from overflowing d.
  for (std::int64_t n = kFreePinFailures; n < failures && d < kLongestPinDelay; ++n) d *= 2;
  return std::min(d, kLongestPinDelay);
}

Result<std::int64_t> PinThrottle::admit() {
  const std::int64_t now = epochMs(clock_());
  store::Store::Held held = store_.lock();
  // One write transaction from the read to the write, so another process
  // on the same database cannot slip an attempt in between.
  store::Transaction tx(held.db());
  if (!tx.begun()) return std::unexpected(tx.begun().error());
  const std::int64_t failures = readNumber(store_.kvGet(held, failuresKey_));
  std::int64_t until = readNumber(store_.kvGet(held, lockedUntilKey_));
  const std::int64_t delay = pinDelay(failures).count();
  if (delay > 0 && now < until) {
    // With 6 failures the delay is 2 s, so an end 60 s ahead becomes now + 2 s and the caller is
    // told 2. This is the only refusal that writes, hence its own commit.
    if (until - now > delay) {
      until = now + delay;
      if (auto done = store_.kvSet(held, lockedUntilKey_, std::to_string(until)); !done)
        return std::unexpected(done.error());
      if (auto done = tx.commit(); !done) return std::unexpected(done.error());
    }
    // Rounded up: 1 ms left gives 1 and 1001 ms give 2, so a refusal never returns 0, which would
    // mean admitted.
    return (until - now + 999) / 1000;
  }
  const std::int64_t next = failures < std::numeric_limits<std::int64_t>::max() ? failures + 1 : failures;
  const std::int64_t nextDelay = pinDelay(next).count();
  // With 4 failures stored, this writes 5 and an end 1 s ahead, so a second attempt arriving
  // during the hash is already refused.
  if (auto done = write(held, next, nextDelay > 0 ? now + nextDelay : 0); !done)
    return std::unexpected(done.error());
  if (auto done = tx.commit(); !done) return std::unexpected(done.error());
  return 0;
}

Status PinThrottle::failed() {
  const std::int64_t now = epochMs(clock_());
  store::Store::Held held = store_.lock();
  store::Transaction tx(held.db());
  if (!tx.begun()) return tx.begun();
  // The count already includes this attempt from admit(), so it is not raised again here.
  const std::int64_t delay = pinDelay(readNumber(store_.kvGet(held, failuresKey_))).count();
  if (delay == 0) return {};
  if (auto done = store_.kvSet(held, lockedUntilKey_, std::to_string(now + delay)); !done) return done;
  return tx.commit();
}

Status PinThrottle::succeeded() {
  store::Store::Held held = store_.lock();
  store::Transaction tx(held.db());
  if (!tx.begun()) return tx.begun();
  if (auto done = write(held, 0, 0); !done) return done;
  return tx.commit();
}

std::int64_t PinThrottle::failures() { return readNumber(store_.KvGet(failuresKey_)); }

Result<PinGuess> PinThrottle::guess(const std::string& verifier, const std::string& pin) {
  const Result<std::int64_t> wait = admit();
  if (!wait) return std::unexpected(wait.error());
  if (*wait > 0) return PinGuess{false, *wait};
  const bool right = verifierMatches(verifier, pin);
  // A right PIN whose reset cannot be stored comes back as an error, not as right.
  if (auto done = right ? succeeded() : failed(); !done) return std::unexpected(done.error());
  return PinGuess{right, 0};
}

}  // namespace norvane::server
