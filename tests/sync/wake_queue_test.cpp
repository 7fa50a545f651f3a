#include "sync/wake_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace norvane::sync {
namespace {

using namespace std::chrono_literals;

TEST(WakeQueue, HoldsAtMostOneSignal) {
  WakeQueue q;
  EXPECT_FALSE(q.tryReceive());
  EXPECT_TRUE(q.send());
  EXPECT_FALSE(q.send()) << "a second signal is dropped";
  EXPECT_TRUE(q.tryReceive());
  EXPECT_FALSE(q.tryReceive());
}

TEST(WakeQueue, ReceiveWaitsForASignalTheTimeoutOrAStop) {
  WakeQueue q;
  std::stop_source never;
  EXPECT_FALSE(q.receive(never.get_token(), 20ms));

  std::jthread sender([&] {
    std::this_thread::sleep_for(30ms);
    q.send();
  });
  EXPECT_TRUE(q.receive(never.get_token(), 10s));

  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(30ms);
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(q.receive(stop.get_token(), 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace norvane::sync
