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
  cv_.wait_for(lock, stop, timeout, [this] { return pending_; });
  bool had = pending_;
  pending_ = false;
  return had;
}

}  // namespace norvane::sync
