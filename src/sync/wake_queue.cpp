/*
 * Send and nudge each set their own flag under the mutex and notify after releasing it; receive
 * sleeps until either flag is set, then clears both.
 */
#include "sync/wake_queue.h"

namespace norvane::sync {

bool WakeQueue::send() {
  {
    std::lock_guard lock(mu_);
    if (pending_) return false;
    pending_ = true;
  }
  cv_.notify_one();
  return true;
}

bool WakeQueue::tryReceive() {
  std::lock_guard lock(mu_);
  bool had = pending_;
  pending_ = false;
  return had;
}

bool WakeQueue::receive(std::stop_token stop, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  if (!pending_ && !nudged_) {
    waiting_ = true;
    ++waits_;
    cv_.wait_for(lock, stop, timeout, [this] { return pending_ || nudged_; });
    waiting_ = false;
  }
  nudged_ = false;
  bool had = pending_;
  pending_ = false;
  return had;
}

void WakeQueue::nudge() {
  {
    std::lock_guard lock(mu_);
    nudged_ = true;
  }
  cv_.notify_one();
}

bool WakeQueue::waiting() {
  std::lock_guard lock(mu_);
  // waiting_ stays true until the notified receiver gets the mutex back, so the other flags rule
  // out a wait that is already due to end.
  return waiting_ && !pending_ && !nudged_;
}

std::uint64_t WakeQueue::waits() {
  std::lock_guard lock(mu_);
  return waits_;
}

}  // namespace norvane::sync
