/*
 * Drives the sync worker against a fake cloud and checks what it sends, which rows it clears and
 * what state it reports. Most tests call tick() directly, which runs one whole cycle in the
 * calling thread: read the account, send the pending rows in batches, clear what was accepted and
 * update the state. The loop tests use Start() and Stop() instead, where a timer or the wake queue
 * brings on the cycles. Each Rig joins a store, its accounts, a wake queue and a worker, so rows
 * and tokens written to the store are what the next cycle sees.
 */
#include "sync/syncer.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/machine_identity.h"
#include "store/sql.h"
#include "sync/cloud_address.h"
#include "support/manual_clock.h"
#include "support/sync_fixture.h"

namespace norvane::synctest {
namespace {

using testing::CloudAnswer;
using testing::FakeCloud;

std::vector<std::string> keysOf(const ordered_json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Gives the number of items in each request received so far, so the length of the result is also
// the number of requests.
std::vector<std::size_t> batchSizes(const FakeCloud& cloud) {
  std::vector<std::size_t> sizes;
  for (const auto& r : cloud.requests()) sizes.push_back(bodyOf(r)["items"].size());
  return sizes;
}

// A batch holds at most 200 rows, and one cycle goes on until the outbox is empty: 450 rows make
// 200, 200 and 50.
TEST(SyncPush, FourHundredFiftyPendingGoAsTwoHundredTwoHundredFiftyInOneCycle) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  const auto ids = addRepairs(*rig.store, 450);
  rig.syncer->tick();

  EXPECT_EQ(batchSizes(cloud), (std::vector<std::size_t>{200, 200, 50}));
  std::set<std::string> sent;
  for (const auto& r : cloud.requests()) {
    const ordered_json body = bodyOf(r);
    // insert() reports false for an id already in the set, so a row sent in two batches fails
    // here. With the comparison below, this proves that each row went out exactly once.
    for (const auto& item : body["items"]) EXPECT_TRUE(sent.insert(item["localId"].get<std::string>()).second);
  }
  EXPECT_EQ(sent, std::set<std::string>(ids.begin(), ids.end()));
  const sync::SyncState st = rig.syncer->State();
  EXPECT_EQ(st.Pending, 0);
  EXPECT_TRUE(parseISO(st.LastSync)) << st.LastSync;
  EXPECT_TRUE(st.Online);
  EXPECT_EQ(st.Error, "");
}

// A batch that is exactly full must not lead to a second, empty request.
TEST(SyncPush, ExactlyTwoHundredPendingNeedOneRequest) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  addRepairs(*rig.store, 200);
  rig.syncer->tick();
  EXPECT_EQ(batchSizes(cloud), std::vector<std::size_t>{200});
  EXPECT_EQ(rig.syncer->State().Pending, 0);
  EXPECT_TRUE(rig.syncer->State().Online);
}

TEST(SyncPush, EnvelopeCarriesIdentityTokenAndStoredPayloadsOldestFirst) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  const auto ids = addRepairs(*rig.store, 3);
  {
    // Queue times in the reverse of the saving order.
    store::Store::Held held = rig.store->lock();
    // ids[0] gets the latest time and ids[2] the earliest, so the expected order is ids[2],
    // ids[1], ids[0]. Sorting by insertion would give the reverse and fail.
    const char* at[] = {"2026-01-03T00:00:00Z", "2026-01-02T00:00:00Z", "2026-01-01T00:00:00Z"};
    for (int i = 0; i < 3; ++i) {
      store::Statement st(held.db(), "UPDATE outbox SET queued_at=? WHERE k=?");
      st.bind(1, at[i]).bind(2, "repair:" + ids[i]);
      ASSERT_TRUE(st.run());
    }
  }
  // takeBatch only reads: the rows stay in the outbox, and the tick below still sends all three.
  // They have to be read before the tick, which clears them.
  const auto stored = store::takeBatch(*rig.store, 10);
  rig.syncer->tick();

  ASSERT_EQ(cloud.count(), 1u);
  const auto req = cloud.requests()[0];
  EXPECT_EQ(req.path, "/api/software/sync");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // header() alone would not show a Content-Type that was sent twice.
  EXPECT_EQ(req.headerCount("Content-Type"), 1u);
  EXPECT_EQ(req.header("User-Agent"), "NorvaneSoftware/1.0.0 (Windows)");

  const ordered_json body = bodyOf(req);
  EXPECT_EQ(keysOf(body),
            (std::vector<std::string>{"appVersion", "deviceName", "fingerprint", "items", "os", "token"}));
  EXPECT_EQ(body["appVersion"], "1.0.0");
  EXPECT_EQ(body["deviceName"], platform::computerName());
  EXPECT_EQ(body["fingerprint"], kFingerprint);
  EXPECT_EQ(body["os"], sync::osName());
  EXPECT_EQ(body["token"], kToken);
  ASSERT_EQ(body["items"].size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(body["items"][i]["localId"], ids[2 - i]) << "oldest queue time first";
  // Each payload goes out exactly as stored, member order included.
  for (const auto& row : stored) EXPECT_NE(req.body.find(row.payload), std::string::npos) << row.key;
}

// With a token and nothing to send, the worker calls itself online without asking the cloud.
// LastSync stays empty because it records an accepted push and not a mere cycle.
TEST(SyncPush, EmptyOutboxSetsOnlineWithoutARequest) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  EXPECT_FALSE(rig.syncer->State().Online);
  rig.syncer->tick();
  EXPECT_EQ(cloud.count(), 0u);
  EXPECT_TRUE(rig.syncer->State().Online);
  EXPECT_EQ(rig.syncer->State().LastSync, "");
}

TEST(SyncPush, WithoutATokenNothingIsSentAndNothingChanges) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  setToken(*rig.store, "");
  for (int round = 1; round <= 3; ++round) {
    addRepairs(*rig.store, 2);
    rig.syncer->tick();
    const sync::SyncState st = rig.syncer->State();
    EXPECT_FALSE(st.Online);
    EXPECT_FALSE(st.Cloud);
    // Pending is counted afresh even when the cycle sends nothing: two rows are added in each
    // round, which gives 2, 4 and 6.
    EXPECT_EQ(st.Pending, 2 * round);
    EXPECT_EQ(st.LastSync, "");
  }
  EXPECT_EQ(cloud.count(), 0u);
}

TEST(SyncPush, TheEnvironmentsTokenComesFirst) {
  struct Case {
    const char* name;
    std::string env;  // as the program read NORVANE_TOKEN: empty when unset
    std::string kv;
    std::string want;  // empty: no request
  };
  const Case cases[] = {
      {"only the stored token", "", "kv-token", "kv-token"},
      {"the variable wins", "env-token", "kv-token", "env-token"},
      {"the variable alone", "env-token", "", "env-token"},
      {"neither", "", "", ""},
  };
  for (const Case& c : cases) {
    FakeCloud cloud;
    // The empty first member names no server in the environment, so the requests go to the address
    // of the fake cloud.
    Rig rig(cloud.url(), 1s, std::chrono::hours(1), sync::CloudEnvironment{"", c.env});
    setToken(*rig.store, c.kv);
    addRepairs(*rig.store, 1);
    rig.syncer->tick();
    // Cloud tells whether there is a token to use, wherever it came from. It does not tell whether
    // the cloud could be reached.
    EXPECT_EQ(rig.syncer->State().Cloud, !c.want.empty()) << c.name;
    if (c.want.empty()) {
      EXPECT_EQ(cloud.count(), 0u) << c.name;
      continue;
    }
    ASSERT_EQ(cloud.count(), 1u) << c.name;
    EXPECT_EQ(bodyOf(cloud.requests()[0])["token"], c.want) << c.name;
  }
}

// The same worker must pick up a token changed between two cycles, so it may not keep the one it
// first read.
TEST(SyncPush, TheTokenIsReadAgainAtEveryCycle) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  addRepairs(*rig.store, 1);
  rig.syncer->tick();
  setToken(*rig.store, "second-token");
  addRepairs(*rig.store, 1);
  rig.syncer->tick();
  ASSERT_EQ(cloud.count(), 2u);
  EXPECT_EQ(bodyOf(cloud.requests()[0])["token"], kToken);
  EXPECT_EQ(bodyOf(cloud.requests()[1])["token"], "second-token");
}

// Connecting, moving to another service and disconnecting all take effect
// at the next cycle of the running worker.
TEST(SyncPush, EachCycleGoesWhereTheAccountSaysNow) {
  FakeCloud first, second;
  Rig rig(first.url());
  addRepairs(*rig.store, 1);
  rig.syncer->tick();
  ASSERT_EQ(first.count(), 1u);

  sync::PairedShop paired{"token-of-the-second", "shop-2", "Atelier Annexe"};
  // save() stores the address together with the token. From the next cycle on, both must change,
  // or a token would go to the wrong service.
  ASSERT_TRUE(rig.accounts->save(second.url(), paired));
  second.answer({CloudAnswer::Reply, 200, R"({"ok":false,"error":"TOKEN_REPLACED"})"});
  addRepairs(*rig.store, 1);
  rig.syncer->tick();
  // The first cloud still has its single request, so nothing of the second account went to the old
  // address.
  EXPECT_EQ(first.count(), 1u);
  ASSERT_EQ(second.count(), 1u);
  EXPECT_EQ(bodyOf(second.requests()[0])["token"], "token-of-the-second");
  EXPECT_EQ(rig.syncer->State().Error, "TOKEN_REPLACED");
  EXPECT_TRUE(rig.syncer->State().Cloud);

  ASSERT_TRUE(rig.accounts->forget());
  // The refused row is still queued, but without an account the cycle ends before any request. It
  // must also clear the error and the online flag left from the cycle before.
  rig.syncer->tick();
  const sync::SyncState st = rig.syncer->State();
  EXPECT_EQ(second.count(), 1u) << "nothing goes anywhere once disconnected";
  EXPECT_FALSE(st.Cloud);
  EXPECT_FALSE(st.Online);
  EXPECT_EQ(st.Error, "") << "the forgotten account's refusal is no news any more";
  EXPECT_EQ(st.Pending, 1) << "the rows wait for the next account";
}

TEST(SyncPush, TheEnvironmentsServerWinsOverTheStoredAddress) {
  FakeCloud stored, fromEnvironment;
  // The first address is only the fallback. The server from the environment goes before both it
  // and the saved address, while the empty token leaves the stored one in use: address and token
  // are chosen separately.
  Rig rig("https://cloud.invalid", 1s, std::chrono::hours(1), sync::CloudEnvironment{fromEnvironment.url(), ""});
  ASSERT_TRUE(rig.accounts->save(stored.url(), sync::PairedShop{kToken, "shop-1", "Atelier"}));
  addRepairs(*rig.store, 1);
  rig.syncer->tick();
  EXPECT_EQ(stored.count(), 0u);
  ASSERT_EQ(fromEnvironment.count(), 1u);
  EXPECT_EQ(bodyOf(fromEnvironment.requests()[0])["token"], kToken);
}

// Only status 200 with a JSON object whose "ok" is the boolean true clears rows. Any other status
// counts as a failure, even 201 with a good body.
TEST(SyncFailure, EachFailureKeepsEveryRowAndALaterGoodCycleDrainsThem) {
  struct Case {
    const char* name;
    CloudAnswer answer;
    bool online;  // after the failure; the worker was online before it
    std::string error;
  };
  // A reply of status 200 with a JSON object leaves the worker online even when it refuses, since
  // the cloud was reached. The other failures set it offline and leave no error text. An "ok"
  // given as the string "true" counts as a refusal without text.
  const Case cases[] = {
      {"status 500", {CloudAnswer::Reply, 500, R"({"ok":true})"}, false, ""},
      {"status 201", {CloudAnswer::Reply, 201, R"({"ok":true})"}, false, ""},
      {"status 204", {CloudAnswer::Reply, 204, ""}, false, ""},
      {"a body that is not JSON", {CloudAnswer::Reply, 200, "<html>busy</html>"}, false, ""},
      {"JSON that is not an object", {CloudAnswer::Reply, 200, "[true]"}, false, ""},
      {"a refusal", {CloudAnswer::Reply, 200, R"({"ok":false,"error":"QUOTA_EXCEEDED"})"}, true, "QUOTA_EXCEEDED"},
      {"a refusal, keys in other case", {CloudAnswer::Reply, 200, R"({"OK":false,"Error":"X"})"}, true, "X"},
      {"ok that is not a boolean", {CloudAnswer::Reply, 200, R"({"ok":"true"})"}, true, ""},
      {"the connection closes mid-reply", {CloudAnswer::Cut, 200, ""}, false, ""},
      {"the cloud never answers", {CloudAnswer::Hold, 200, R"({"ok":true})"}, false, ""},
  };
  for (const Case& c : cases) {
    FakeCloud cloud;
    Rig rig(cloud.url());  // a one-second limit
    // A cycle on the empty outbox sets Online to true without a request. This gives the refusal
    // rows a flag to keep, and the request counts below still start from zero.
    rig.syncer->tick();
    ASSERT_TRUE(rig.syncer->State().Online) << c.name;

    addRepairs(*rig.store, 3);
    cloud.answer(c.answer);
    rig.syncer->tick();
    sync::SyncState st = rig.syncer->State();
    EXPECT_EQ(cloud.count(), 1u) << c.name << ": no retry inside a cycle";
    EXPECT_EQ(st.Online, c.online) << c.name;
    EXPECT_EQ(st.Error, c.error) << c.name;
    EXPECT_EQ(st.Pending, 3) << c.name;
    EXPECT_EQ(st.LastSync, "") << c.name;

    // Lets go of a request that the Hold case may have left waiting, before the cloud goes back to
    // its good answer.
    cloud.release();
    cloud.answer({});
    rig.syncer->tick();
    st = rig.syncer->State();
    EXPECT_EQ(st.Pending, 0) << c.name;
    EXPECT_TRUE(st.Online) << c.name;
    EXPECT_EQ(st.Error, "") << c.name;
    EXPECT_FALSE(st.LastSync.empty()) << c.name;
    // One failed request and one good one make two, so the recovery took a single batch.
    ASSERT_EQ(cloud.count(), 2u) << c.name;
    EXPECT_EQ(bodyOf(cloud.requests()[1])["items"].size(), 3u) << c.name << ": the same rows went again";
  }
}

// Rows are cleared batch by batch and not at the end of the cycle. Of 250 rows the first 200 are
// accepted and gone, and the refused 50 stay.
TEST(SyncFailure, AFailureAtTheSecondBatchKeepsTheFirstCleared) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  addRepairs(*rig.store, 250);
  cloud.script({CloudAnswer{}, CloudAnswer{CloudAnswer::Reply, 503, "{}"}});
  rig.syncer->tick();
  const sync::SyncState st = rig.syncer->State();
  EXPECT_EQ(batchSizes(cloud), (std::vector<std::size_t>{200, 50}));
  EXPECT_EQ(st.Pending, 50);
  // LastSync comes from the accepted first batch, although the cycle as a whole ended offline.
  EXPECT_FALSE(st.LastSync.empty());
  EXPECT_FALSE(st.Online);
}

// Each refusal replaces the error text, even with nothing. Otherwise "FIRST" would stay on show
// for a refusal that never gave it as a reason.
TEST(SyncFailure, ARefusalWithoutTextEmptiesTheError) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  addRepairs(*rig.store, 1);
  cloud.answer({CloudAnswer::Reply, 200, R"({"ok":false,"error":"FIRST"})"});
  rig.syncer->tick();
  EXPECT_EQ(rig.syncer->State().Error, "FIRST");
  cloud.answer({CloudAnswer::Reply, 200, R"({"ok":false})"});
  rig.syncer->tick();
  EXPECT_EQ(rig.syncer->State().Error, "");
  EXPECT_EQ(rig.syncer->State().Pending, 1);
}

TEST(SyncFailure, ARefusalNeverShowsTheToken) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  addRepairs(*rig.store, 1);
  cloud.answer({CloudAnswer::Reply, 200, R"({"ok":false,"error":"UNKNOWN_TOKEN )" + kToken + R"("})"});
  rig.syncer->tick();
  const sync::SyncState st = rig.syncer->State();
  EXPECT_EQ(st.Error.find(kToken), std::string::npos) << st.Error;
  // Only the token itself is masked. The rest of the cloud's text is kept, so the user can still
  // see the reason.
  EXPECT_EQ(st.Error, "UNKNOWN_TOKEN ***");
}

// An empty address counts as a failure only once there is something to send.
TEST(SyncFailure, AnEmptyBaseURLFailsOffline) {
  Rig rig("");
  rig.syncer->tick();  // an empty outbox needs no request
  EXPECT_TRUE(rig.syncer->State().Online);
  addRepairs(*rig.store, 2);
  rig.syncer->tick();
  EXPECT_FALSE(rig.syncer->State().Online);
  EXPECT_EQ(rig.syncer->State().Pending, 2);
}

// The refusal must appear in every round while the rows pile up, one more each time. Cloud stays
// true because a token is there; it is the address that is refused.
TEST(SyncFailure, AClearTextAddressToAnotherComputerStaysOfflineWithTheRefusal) {
  Rig rig("http://192.0.2.1:8080");
  for (int round = 1; round <= 2; ++round) {
    addRepairs(*rig.store, 1);
    rig.syncer->tick();
    const sync::SyncState st = rig.syncer->State();
    EXPECT_FALSE(st.Online);
    EXPECT_EQ(st.Error, sync::kClearTextRefused);
    EXPECT_TRUE(st.Cloud);
    EXPECT_EQ(st.Pending, round);
    EXPECT_EQ(st.LastSync, "");
  }
  // Even with nothing to send it does not claim to be online.
  Rig idle("http://cloud.example");
  // This differs from the empty address above, where an empty outbox still gives online: the
  // address is checked before the outbox is found empty.
  idle.syncer->tick();
  EXPECT_FALSE(idle.syncer->State().Online);
  EXPECT_EQ(idle.syncer->State().Error, sync::kClearTextRefused);
}

TEST(SyncFailure, ARecordSavedAgainDuringThePushStaysQueuedWithItsNewState) {
  FakeCloud cloud;
  Rig rig(cloud.url(), 20s);
  const auto ids = addRepairs(*rig.store, 3);
  cloud.script({CloudAnswer{CloudAnswer::Hold, 200, R"({"ok":true})"}});
  // tick() returns only after the cloud has answered, so it needs a thread of its own while this
  // one edits the record.
  std::thread push([&] { rig.syncer->tick(); });
  // Once the request has arrived, the old state of ids[1] is on its way, and the save below is
  // sure to come after it.
  ASSERT_TRUE(cloud.waitForRequests(1));
  {
    // The push must not hold the store's lock while it waits for the cloud, or this line would
    // block until the request ran out of time.
    store::Store::Held held = rig.store->lock();
    auto r = domain::get(held, ids[1]);
    ASSERT_TRUE(r);
    r->Notes = "changed during the push";
    ASSERT_TRUE(domain::save(held, *r));
  }
  cloud.release();
  push.join();
  // Two of the three rows are cleared. The third was queued again after it was sent, so clearing
  // must compare the row with what went out and not go by its key alone.
  EXPECT_EQ(rig.syncer->State().Pending, 1);

  rig.syncer->tick();
  ASSERT_EQ(cloud.count(), 2u);
  const ordered_json second = bodyOf(cloud.requests()[1]);
  ASSERT_EQ(second["items"].size(), 1u);
  EXPECT_EQ(second["items"][0]["data"]["notes"], "changed during the push");
  EXPECT_EQ(rig.syncer->State().Pending, 0);
}

TEST(SyncState, JSONMembersInOrderErrorOnlyWhenSet) {
  // The last member is left out of the braces and takes its default, which is why "attempted" is
  // false.
  EXPECT_EQ(json::dump(sync::syncStateToJson({false, 0, "", "", false})),
            R"({"online":false,"pending":0,"lastSync":"","cloud":false,"attempted":false})");
  EXPECT_EQ(json::dump(sync::syncStateToJson({true, 12, "2026-12-01T10:00:00Z", "X<", true, true})),
            R"({"online":true,"pending":12,"lastSync":"2026-12-01T10:00:00Z","error":"X\u003c","cloud":true,"attempted":true})");
}

TEST(SyncLoop, RunsAtOnceThenOnEveryTimerTickUntilStopped) {
  FakeCloud cloud;
  testing::ManualClock<std::chrono::steady_clock> clock;
  Rig rig(cloud.url(), 1s, 45s, {}, clock.reader());
  addRepairs(*rig.store, 1);
  rig.syncer->Start();
  // Waiting for the loop to be back in its wait keeps the clock from moving while the first cycle
  // is still running.
  ASSERT_TRUE(testing::eventually([&] { return rig.syncer->cycles() == 1 && rig.wake.waiting(); }));
  EXPECT_EQ(cloud.count(), 1u);

  // The loop looks at the clock each time it is nudged: only a whole period
  // makes a tick, and ticks that fell due meanwhile count as one.
  const auto lookAgain = [&] {
    // The count is taken before the nudge. A higher count together with a waiting loop then proves
    // that the loop has looked at the clock and finished any cycle due, so cycles() can be read
    // without a race.
    const auto waits = rig.wake.waits();
    rig.wake.nudge();
    return testing::eventually([&] { return rig.wake.waits() > waits && rig.wake.waiting(); });
  };
  clock.advance(45s - 1ms);
  ASSERT_TRUE(lookAgain());
  EXPECT_EQ(rig.syncer->cycles(), 1u) << "a tick before the period";
  clock.advance(1ms);
  ASSERT_TRUE(lookAgain());
  EXPECT_EQ(rig.syncer->cycles(), 2u);
  // Three periods pass at once, yet the count goes only from 2 to 3.
  clock.advance(3 * 45s);
  ASSERT_TRUE(lookAgain());
  EXPECT_EQ(rig.syncer->cycles(), 3u);
  ASSERT_TRUE(lookAgain());
  EXPECT_EQ(rig.syncer->cycles(), 3u) << "a tick that fell due was counted twice";
  // Only the first cycle found something to send.
  EXPECT_EQ(cloud.count(), 1u);

  rig.syncer->Stop();
  const auto cycles = rig.syncer->cycles();
  clock.advance(10 * 45s);
  // The signal and the ten periods would both start a cycle if the loop were still alive.
  rig.wake.send();
  EXPECT_EQ(rig.syncer->cycles(), cycles) << "a cycle ran after Stop";
}

TEST(SyncLoop, AWakeUpRunsACycle) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  rig.syncer->Start();
  // The first cycle has to be over before the row is added. Otherwise it could send the row
  // itself, and the wake-up would prove nothing.
  ASSERT_TRUE(testing::eventually([&] { return rig.syncer->cycles() == 1; }));
  EXPECT_EQ(cloud.count(), 0u);
  addRepairs(*rig.store, 1);
  rig.wake.send();
  ASSERT_TRUE(testing::eventually([&] { return rig.syncer->cycles() == 2; }));
  EXPECT_EQ(cloud.count(), 1u);
  EXPECT_EQ(rig.syncer->State().Pending, 0);
}

TEST(SyncLoop, StartingTwiceRunsOneLoop) {
  FakeCloud cloud;
  Rig rig(cloud.url());
  rig.syncer->Start();
  rig.syncer->Start();
  // Every loop runs its first cycle before it looks at a stop, so once
  // Stop has joined the worker a second loop would have counted its own.
  rig.syncer->Stop();
  EXPECT_EQ(rig.syncer->cycles(), 1u) << "a second loop ran its first cycle too";
}

TEST(SyncLoop, StopCancelsARequestInFlight) {
  FakeCloud cloud;
  cloud.answer({CloudAnswer::Hold, 200, R"({"ok":true})"});
  // Only cancelling can end this request before the cloud lets it answer.
  Rig rig(cloud.url(), 120s);
  addRepairs(*rig.store, 1);
  rig.syncer->Start();
  ASSERT_TRUE(cloud.waitForRequests(1));
  // Stop() has to break off the request and wait for the worker to end, so the state read next is
  // final.
  rig.syncer->Stop();
  const sync::SyncState st = rig.syncer->State();
  EXPECT_EQ(st.Pending, 1) << "the push finished instead of being cancelled";
  EXPECT_FALSE(st.Online);
}

}  // namespace
}  // namespace norvane::synctest
