/*
 * Checks state and helpers shared across the process: the wake queue that carries signals between
 * threads, the fixed shop values, the trimming of slashes and the cloud address. The queue tests
 * each build their own WakeQueue, so they leave the shared one from syncWake untouched.
 */
#include "app/process_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/env_override.h"

namespace norvane::app {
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
  // Nothing was sent and never is not stopped, so this false can only come from the 20 ms timeout.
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
  // The stop comes after about 30 ms and the timeout after 10 s. An end before 5 s therefore shows
  // that the stop ended the wait.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(q.receive(stop.get_token(), 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ProcessState, FixedValues) {
  EXPECT_EQ(shopZone().name, "Africa/Algiers");
  EXPECT_EQ(shopZone().offsetSeconds, 3600);
  auto workshop = statusFilters().at("workshop");
  auto open = openStatuses();
  // The workshop filter is the open statuses followed by COMPLETED, and the comparison holds the
  // order as well.
  open.push_back("COMPLETED");
  EXPECT_EQ(workshop, open);
  EXPECT_EQ(statusFilters().at("open"), openStatuses());
  EXPECT_TRUE(statusFilters().at("all").empty());
  // Addresses are compared because sender and receiver must share one object; a signal sent to a
  // copy would never arrive.
  EXPECT_EQ(&syncWake(), &syncWake());
}

TEST(ProcessState, TrimRightSlash) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"https://cloud.example", "https://cloud.example"},
      {"https://cloud.example/", "https://cloud.example"},
      {"https://cloud.example///", "https://cloud.example"},
      {"http://127.0.0.1:8080/base/", "http://127.0.0.1:8080/base"},
      {"///", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimRightSlash(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace norvane::app

namespace norvane::app {
namespace {

// The only test in this program that settles the cloud URL: it is read
// once, and later changes of the environment do not move it.
TEST(ProcessState, CloudBaseURLIsSettledOnceFromTheEnvironment) {
  {
    testing::EnvOverride first({{"NORVANE_SERVER", std::string("http://127.0.0.1:8088/sync//")}});
    // This first reading fixes the value, with both trailing slashes dropped.
    EXPECT_EQ(cloudBaseURL(), "http://127.0.0.1:8088/sync");
  }
  testing::EnvOverride later({{"NORVANE_SERVER", std::string("http://elsewhere")}});
  EXPECT_EQ(cloudBaseURL(), "http://127.0.0.1:8088/sync");
}

}  // namespace
}  // namespace norvane::app
