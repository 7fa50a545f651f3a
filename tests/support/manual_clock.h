// A clock the test moves by hand, for the timed loops that take their
// clock as a parameter: a period passes when the test says so, and a test
// can show that nothing happens before it without waiting for it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace norvane::testing {

template <class Clock>
class ManualClock {
 public:
  typename Clock::time_point now() const { return start_ + typename Clock::duration(offset_.load()); }
  void advance(typename Clock::duration by) { offset_.fetch_add(by.count()); }
  // What the loops take; the clock must outlive them.
  std::function<typename Clock::time_point()> reader() const {
    return [this] { return now(); };
  }

 private:
  const typename Clock::time_point start_ = Clock::now();
  std::atomic<typename Clock::rep> offset_{0};
};

}  // namespace norvane::testing
