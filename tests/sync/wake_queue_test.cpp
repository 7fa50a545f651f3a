#include "sync/wake_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/eventually.h"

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

  // Each sender acts only once the receiver is seen waiting.
  std::jthread sender([&] {
    ASSERT_TRUE(testing::eventually([&] { return q.waits() == 2 && q.waiting(); }));
    q.send();
  });
  EXPECT_TRUE(q.receive(never.get_token(), 60s));

  std::stop_source stop;
  std::jthread stopper([&] {
    ASSERT_TRUE(testing::eventually([&] { return q.waits() == 3 && q.waiting(); }));
    stop.request_stop();
  });
  EXPECT_FALSE(q.receive(stop.get_token(), 60s));
  EXPECT_FALSE(q.waiting());
}

TEST(WakeQueue, ANudgeEndsAWaitWithoutASignal) {
  WakeQueue q;
  std::stop_source never;
  std::jthread nudger([&] {
    ASSERT_TRUE(testing::eventually([&] { return q.waits() == 1 && q.waiting(); }));
    q.nudge();
  });
  EXPECT_FALSE(q.receive(never.get_token(), 60s));
  nudger.join();

  // A nudge given while nobody waits ends the next wait at once; a signal
  // pending beside it is still taken.
  q.nudge();
  EXPECT_FALSE(q.receive(never.get_token(), 60s));
  EXPECT_EQ(q.waits(), 1u) << "a nudged receive waited";
  q.nudge();
  q.send();
  EXPECT_TRUE(q.receive(never.get_token(), 60s));
  EXPECT_FALSE(q.tryReceive());
  EXPECT_EQ(q.waits(), 1u);
}

}  // namespace
}  // namespace norvane::sync
