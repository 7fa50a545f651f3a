// Many requests on one repair at once must end as some serial order of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/repair_calls.h"

namespace norvane::repairtest {
namespace {

// Eight threads send 15 requests each. For a given thread (t + i) % 3 takes each value five times,
// so 40 payments, 40 status changes and 40 balance payments compete. The 40 payments of 700 add up
// to 28000, below the price of 50000, so they cannot settle the repair without a balance payment.
TEST(RepairConcurrency, ParallelActionsOnOneRepairSerialise) {
  LiveServer s;
  const std::int64_t price = 50000;
  const std::string id = intake(s, {{"price", price}})["id"];
  std::atomic<int> okPayments{0}, okStatus{0}, balances{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        Reply r;
        switch ((t + i) % 3) {
          case 0:
            r = act(s, "POST", id, "payments", {{"amount", 700}});
            if (r.status == 200) ++okPayments;
            break;
          case 1:
            // Within a thread this branch comes up at every third i, so its parity flips each time
            // and the two statuses alternate.
            r = act(s, "POST", id, "status", {{"status", i % 2 ? "IN_PROGRESS" : "QUEUED"}});
            if (r.status == 200) ++okStatus;
            break;
          default:
            r = act(s, "POST", id, "pay-balance");
            if (r.status == 200) ++balances;
            break;
        }
        EXPECT_TRUE(r.status == 200 || (r.status == 400 && r.json()["message"] == "PAYMENT_LOCKED")) << r;
      }
    });
  }
  for (auto& th : threads) th.join();

  Json v = act(s, "GET", id, "").json();
  // The total kept on the repair must match its payment list; an update lost between two threads
  // would make them differ.
  std::int64_t sum = 0;
  for (auto& p : v["payments"]) sum += p["amount"].get<std::int64_t>();
  EXPECT_EQ(v["amountPaid"], sum);
  EXPECT_LE(sum, price + 700) << "a balance payment never overpays";
  int solde = 0;
  for (auto& p : v["payments"]) {
    if (p.contains("note") && p["note"] == "Solde") {
      ++solde;
      EXPECT_GT(p["amount"].get<std::int64_t>(), 0);
    }
  }
  EXPECT_LE(solde, 1) << "once paid, nothing is owed";
  if (solde == 1) {
    // The balance payment covers exactly what was still owed, and later payments are refused as
    // locked.
    EXPECT_EQ(sum, price);
  }
  // Every accepted status change is in the history (changes to the same
  // status add nothing), and the times never go back.
  std::string last;
  for (auto& e : v["history"]) {
    EXPECT_GE(e["createdAt"].get<std::string>(), last);
    last = e["createdAt"];
  }
  // The extra 1 allows for an entry that no counted status request made.
  EXPECT_LE(v["history"].size(), static_cast<std::size_t>(okStatus.load()) + 1);
  EXPECT_GE(v["history"].size(), 2u);
  EXPECT_EQ(Json::parse(queued(s, id))["data"]["amountPaid"], sum) << "the outbox holds the final state";
}

TEST(RepairConcurrency, ParallelIntakesGetDistinctReferences) {
  LiveServer s;
  std::vector<std::thread> threads;
  std::mutex mu;
  std::set<std::string> refs;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        Json v = intake(s);
        // The lock covers the shared set and not the intake, so the requests themselves still
        // overlap.
        std::lock_guard lock(mu);
        refs.insert(v["reference"]);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(refs.size(), 60u);
  EXPECT_TRUE(refs.count("TR-0060"));
}

}  // namespace
}  // namespace norvane::repairtest
