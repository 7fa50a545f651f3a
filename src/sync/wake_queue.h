// A wake-up queue of capacity 1: at most one signal is pending, a send never
// blocks and is dropped when a signal is already pending. Any thread may
// send; one thread receives. Its waits can be watched and cut short, so a
// loop whose clock a test moves can be made to look at that clock again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace norvane::sync {

class WakeQueue {
 public:
  // Leaves one signal pending. Returns false when one already was.
  bool send();

  // Takes the pending signal if any, without waiting.
  bool tryReceive();

  // Waits until a signal is pending (and takes it), the timeout passes, or
  // stop is requested. Returns true only when a signal was taken.
  bool receive(std::stop_token stop, std::chrono::milliseconds timeout);

  // Ends the receiver's current wait, or its next one, without a signal:
  // receive returns false as on a timeout.
  void nudge();

  // Whether the receiver is waiting now, with nothing pending.
  bool waiting();
  // How many times a receive has begun waiting: one more than seen before
  // means the receiver came back to wait after whatever it did.
  std::uint64_t waits();

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  bool pending_ = false;
  bool nudged_ = false;
  bool waiting_ = false;
  std::uint64_t waits_ = 0;
};

}  // namespace norvane::sync
