// A wake-up queue of capacity 1: at most one signal is pending, a send never
// blocks and is dropped when a signal is already pending. Any thread may
// send; one thread receives.
#pragma once

#include <chrono>
#include <condition_variable>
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

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  bool pending_ = false;
};

}  // namespace norvane::sync
