/*
 * Polls with sleeps of 1, 2, 4 and so on up to 64 ms, then 100 ms, timed on the steady clock so
 * that wall-clock changes don't matter.
 */
#include "support/eventually.h"

#include <algorithm>
#include <thread>

namespace norvane::testing {

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause = 1ms;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, 100ms);
  }
  // One last look catches a condition that came true during the final sleep, and gives a zero
  // limit one check.
  return cond();
}

}  // namespace norvane::testing
