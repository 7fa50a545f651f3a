// The PIN throttle's rule on a real store and a clock the test moves, for
// each of its two buckets.
#include "server/pin_throttle.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <memory>
#include <string>

#include "server/pin_lock.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::server {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::system_clock;

constexpr std::int64_t kDayMs = 24 * 3600 * 1000;

std::int64_t ms(Clock::time_point t) { return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count(); }

struct BucketKeys {
  PinBucket bucket;
  const char* failures;
  const char* lockedUntil;
  PinBucket other;
};

// Named by its keys in test listings.
void PrintTo(const BucketKeys& keys, std::ostream* os) { *os << keys.failures; }

std::string bucketName(const ::testing::TestParamInfo<BucketKeys>& info) {
  return info.param.bucket == PinBucket::kSession ? "Session" : "Anonymous";
}

class PinThrottleTest : public ::testing::TestWithParam<BucketKeys> {
 protected:
  void SetUp() override { reopen(); }

  // Closes the database and opens the file again, as a restart would.
  void reopen() {
    store_.reset();
    store_ = testing::openStore(dir_.file("norvane.db"));
    ASSERT_TRUE(store_);
  }

  PinThrottle throttle() { return throttle(GetParam().bucket); }
  PinThrottle throttle(PinBucket bucket) { return PinThrottle(*store_, bucket, [this] { return now_; }); }
  const char* failuresKey() const { return GetParam().failures; }
  const char* lockedUntilKey() const { return GetParam().lockedUntil; }
  void advance(std::int64_t by) { now_ += milliseconds(by); }
  std::string kv(const char* key) { return store_->KvGet(key); }
  void setKv(const char* key, const std::string& value) {
    store::Store::Held held = store_->lock();
    ASSERT_TRUE(store_->kvSet(held, key, value));
  }
  // One attempt as the route makes it: the wait asked for, 0 when it was
  // admitted (and its outcome recorded).
  std::int64_t attempt(bool right) { return attempt(GetParam().bucket, right); }
  std::int64_t attempt(PinBucket bucket, bool right) {
    PinThrottle t = throttle(bucket);
    auto w = t.admit();
    EXPECT_TRUE(w) << w.error().text;
    if (w == 0) {
      EXPECT_TRUE(right ? t.succeeded() : t.failed());
    }
    return w.value_or(-1);
  }
  std::int64_t wrong() { return attempt(false); }
  std::int64_t right() { return attempt(true); }

  testing::TempDir dir_;
  std::shared_ptr<store::Store> store_;
  Clock::time_point now_ = Clock::time_point(milliseconds(1797595200000));  // 2026-12-18T12:00:00Z
};

TEST(PinDelay, FreeUpToFiveThenDoublingFromOneSecondToFiveMinutes) {
  struct Case {
    std::int64_t failures;
    std::int64_t wantMs;
  };
  const Case cases[] = {
      {-1, 0},          {0, 0},           {4, 0},       {5, 1000},    {6, 2000},      {7, 4000},
      {12, 128000},     {13, 256000},     {14, 300000}, {15, 300000}, {1000, 300000},
      {std::numeric_limits<std::int64_t>::max(), 300000},
  };
  for (const Case& c : cases) EXPECT_EQ(pinDelay(c.failures).count(), c.wantMs) << c.failures << " failures";
}

// One run of attempts; each step moves the clock first.
TEST_P(PinThrottleTest, CountsLocksAndResets) {
  enum Pin { kWrong, kRight };
  struct Step {
    const char* what;
    std::int64_t advanceMs;
    Pin pin;
    std::int64_t wantWait;  // 0: admitted
    std::int64_t wantFailures;
  };
  const Step steps[] = {
      {"1st wrong", 0, kWrong, 0, 1},
      {"2nd wrong", 10, kWrong, 0, 2},
      {"3rd wrong", 10, kWrong, 0, 3},
      {"4th wrong", 10, kWrong, 0, 4},
      {"5th wrong starts 1 s", 10, kWrong, 0, 5},
      {"wrong during 1 s", 0, kWrong, 1, 5},
      {"right during 1 s is not looked at", 500, kRight, 1, 5},
      {"1 ms left still asks a whole second", 499, kWrong, 1, 5},
      {"6th wrong when 1 s is over starts 2 s", 1, kWrong, 0, 6},
      {"during 2 s", 0, kRight, 2, 6},
      {"1.5 s left rounds up", 500, kWrong, 2, 6},
      {"7th wrong starts 4 s", 1500, kWrong, 0, 7},
      {"during 4 s", 3000, kWrong, 1, 7},
      {"right after the delay resets", 1000, kRight, 0, 0},
      {"a wrong one after the reset is free", 0, kWrong, 0, 1},
      {"a right one before the limit resets", 0, kRight, 0, 0},
  };
  for (const Step& s : steps) {
    advance(s.advanceMs);
    EXPECT_EQ(s.pin == kRight ? right() : wrong(), s.wantWait) << s.what;
    EXPECT_EQ(throttle().failures(), s.wantFailures) << s.what;
  }
}

TEST_P(PinThrottleTest, DelaysDoubleUpToFiveMinutes) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(wrong(), 0);
  for (std::int64_t want : {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300}) {
    EXPECT_EQ(wrong(), want);
    advance(want * 1000 - 1);
    EXPECT_EQ(wrong(), 1) << "let in before " << want << " s";
    advance(1);
    EXPECT_EQ(wrong(), 0) << "kept out after " << want << " s";
  }
  EXPECT_EQ(throttle().failures(), 17);
}

TEST_P(PinThrottleTest, ARestartKeepsTheCountAndTheLock) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(wrong(), 0);
    advance(1000);
  }
  // 6 failures: a 2 s lock from 1 s ago.
  reopen();
  EXPECT_EQ(throttle().failures(), 6);
  EXPECT_EQ(wrong(), 1);
  EXPECT_EQ(kv(failuresKey()), "6");
  EXPECT_EQ(kv(lockedUntilKey()), std::to_string(ms(now_) + 1000));
  advance(1000);
  reopen();
  EXPECT_EQ(right(), 0);
  reopen();
  EXPECT_EQ(throttle().failures(), 0);
  EXPECT_EQ(kv(lockedUntilKey()), "0");
}

// What is stored decides, whatever wrote it: a lock end far ahead (the
// clock was turned back after it was set) waits no longer than the current
// delay, and damaged values lock nobody out.
TEST_P(PinThrottleTest, StoredStateAndClockTurnedBack) {
  const std::int64_t now = ms(now_);
  struct Case {
    const char* name;
    std::string failures, until;
    std::int64_t wantWait;
    std::string wantFailures, wantUntil;  // stored afterwards
  };
  const Case cases[] = {
      {"nothing stored", "", "", 0, "1", "0"},
      {"four failures", "4", "0", 0, "5", std::to_string(now + 1000)},
      {"five, lock over", "5", std::to_string(now - 1), 0, "6", std::to_string(now + 2000)},
      {"five, lock ends now", "5", std::to_string(now), 0, "6", std::to_string(now + 2000)},
      {"five, 300 ms left", "5", std::to_string(now + 300), 1, "5", std::to_string(now + 300)},
      {"five, a day ahead", "5", std::to_string(now + kDayMs), 1, "5", std::to_string(now + 1000)},
      {"fourteen, ten days ahead", "14", std::to_string(now + 10 * kDayMs), 300, "14", std::to_string(now + 300000)},
      {"four with a lock end: no lock below five", "4", std::to_string(now + kDayMs), 0, "5",
       std::to_string(now + 1000)},
      {"count not a number", "x5", std::to_string(now + kDayMs), 0, "1", "0"},
      {"negative count", "-7", std::to_string(now + kDayMs), 0, "1", "0"},
      {"lock end not a number", "7", "soon", 0, "8", std::to_string(now + 8000)},
      {"largest count", std::to_string(std::numeric_limits<std::int64_t>::max()), std::to_string(now + 1500), 2,
       std::to_string(std::numeric_limits<std::int64_t>::max()), std::to_string(now + 1500)},
  };
  for (const Case& c : cases) {
    setKv(failuresKey(), c.failures);
    setKv(lockedUntilKey(), c.until);
    EXPECT_EQ(wrong(), c.wantWait) << c.name;
    EXPECT_EQ(kv(failuresKey()), c.wantFailures) << c.name;
    EXPECT_EQ(kv(lockedUntilKey()), c.wantUntil) << c.name;
  }
}

TEST_P(PinThrottleTest, TheClockGoingBackDuringALockWaitsOneDelayFromThen) {
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(wrong(), 0);
    advance(300000);
  }
  // Every lock so far is over; the 10th wrong PIN starts 32 s.
  ASSERT_EQ(wrong(), 0);
  ASSERT_EQ(wrong(), 32);
  advance(-30 * kDayMs);
  EXPECT_EQ(wrong(), 32);
  advance(31999);
  EXPECT_EQ(wrong(), 1);
  advance(1);
  EXPECT_EQ(wrong(), 0);
}

// The fifth attempt is counted before its slow check: one sent meanwhile
// is held off, and the delay runs from when the wrong answer is known.
TEST_P(PinThrottleTest, AnAttemptBeingCheckedHoldsOthersOff) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(wrong(), 0);
  PinThrottle fifth = throttle();
  ASSERT_EQ(fifth.admit(), 0);
  advance(400);
  EXPECT_EQ(right(), 1) << "a second attempt during the check";
  EXPECT_EQ(throttle().failures(), 5);
  advance(400);
  ASSERT_TRUE(fifth.failed());
  EXPECT_EQ(kv(lockedUntilKey()), std::to_string(ms(now_) + 1000));
  advance(999);
  EXPECT_EQ(right(), 1);
  advance(1);
  EXPECT_EQ(right(), 0);
  EXPECT_EQ(throttle().failures(), 0);
}

TEST_P(PinThrottleTest, AClosedStoreAdmitsNothing) {
  ASSERT_TRUE(store_->Close());
  auto w = throttle().admit();
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().text, "database is closed");
  EXPECT_FALSE(throttle().succeeded());
  EXPECT_FALSE(throttle().failed());
}

// A whole guess: checked only when admitted, counted either way; while a
// delay runs even the right PIN is refused unchecked, and a failed store
// checks nothing.
TEST_P(PinThrottleTest, AGuessIsAdmittedCheckedAndCounted) {
  const std::string verifier = pinVerifier("2468");
  ASSERT_FALSE(verifier.empty());
  struct Step {
    const char* pin;
    std::int64_t advanceMs;
    bool right;
    std::int64_t retryAfter, failuresAfter;
  };
  const Step steps[] = {
      {"1111", 0, false, 0, 1},    {"1111", 0, false, 0, 2}, {"1111", 0, false, 0, 3},
      {"1111", 0, false, 0, 4},    {"1111", 0, false, 0, 5},
      {"2468", 0, false, 1, 5},    // the fifth started a 1 s delay: refused, not checked
      {"2468", 1000, true, 0, 0},  // waited out: checked, and the run ends
      {"1111", 0, false, 0, 1},
  };
  int n = 0;
  for (const Step& step : steps) {
    ++n;
    advance(step.advanceMs);
    const Result<PinGuess> g = throttle().guess(verifier, step.pin);
    ASSERT_TRUE(g) << "step " << n << ": " << g.error().text;
    EXPECT_EQ(g->right, step.right) << "step " << n;
    EXPECT_EQ(g->retryAfter, step.retryAfter) << "step " << n;
    EXPECT_EQ(throttle().failures(), step.failuresAfter) << "step " << n;
  }
  EXPECT_EQ(throttle(GetParam().other).failures(), 0);
  ASSERT_TRUE(store_->Close());
  EXPECT_FALSE(throttle().guess(verifier, "2468"));
}

TEST(PinBucket, TheSessionCountsApart) {
  EXPECT_EQ(pinBucketFor(true), PinBucket::kSession);
  EXPECT_EQ(pinBucketFor(false), PinBucket::kAnonymous);
}

// The window's guesses and everyone else's never meet: a locked bucket
// leaves the other free, a right PIN resets only its own, and each keeps
// its state under its own keys across a restart.
TEST_P(PinThrottleTest, TheOtherBucketIsNeverTouched) {
  const PinBucket other = GetParam().other;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(wrong(), 0);
  ASSERT_EQ(wrong(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt(other, false), 0) << "other bucket, wrong #" << i + 1;
  EXPECT_EQ(attempt(other, true), 0) << "other bucket, right";
  EXPECT_EQ(throttle(other).failures(), 0);
  EXPECT_EQ(throttle().failures(), 5) << "a right PIN in the other bucket reset this one";
  EXPECT_EQ(wrong(), 1) << "this bucket is still waiting";
  reopen();
  EXPECT_EQ(throttle().failures(), 5);
  EXPECT_EQ(throttle(other).failures(), 0);
  EXPECT_EQ(kv(failuresKey()), "5");
}

INSTANTIATE_TEST_SUITE_P(
    Buckets, PinThrottleTest,
    ::testing::Values(BucketKeys{PinBucket::kAnonymous, "pinFailures", "pinLockedUntil", PinBucket::kSession},
                      BucketKeys{PinBucket::kSession, "sessionPinFailures", "sessionPinLockedUntil",
                                 PinBucket::kAnonymous}),
    bucketName);

}  // namespace
}  // namespace norvane::server
