// "sync/state" and the worker's wake-ups through the real server.
#include <gtest/gtest.h>

#include "support/live_server.h"
#include "support/sync_fixture.h"

namespace norvane::synctest {
namespace {

using apitest::LiveServer;
using apitest::Reply;
using testing::CloudAnswer;
using testing::FakeCloud;

// The factory copies the address and the limit into itself, so it holds no reference to the
// FakeCloud. The period of one hour keeps the timer out of these tests: a cycle comes from tick(),
// from the start of the loop or from a signal on the wake queue.
apitest::SyncerFactory workerFor(const FakeCloud& cloud, std::chrono::milliseconds limit = 1s) {
  const std::string url = cloud.url();
  return [url, limit](std::shared_ptr<store::Store> store, sync::WakeQueue& wake) {
    // The accounts get an empty environment, so the token comes from the store and url serves as
    // the address. This line must copy the store pointer before the next one moves it away.
    auto accounts = std::make_shared<const sync::CloudAccounts>(store, sync::CloudEnvironment{}, url);
    return sync::Syncer::NewSyncer(std::move(store), std::move(accounts), "1.0.0", kFingerprint, wake,
                                   std::chrono::hours(1), limit);
  };
}

// Saves one repair through the API, which leaves one more row pending. It checks with EXPECT
// because ASSERT cannot be used in a function that returns a value.
Reply intake(const LiveServer& s) {
  Reply r = s.call("POST", "/api/repairs",
                   R"({"deviceModel":"Galaxy A52","issue":"Ecran","technicianName":"Karim"})");
  EXPECT_EQ(r.status, 201) << r;
  return r;
}

TEST(SyncStateRoute, ARefusalShowsUntilAGoodCycle) {
  testing::EnvOverride env({{"NORVANE_TOKEN", std::nullopt}});
  FakeCloud cloud;
  LiveServer s({}, "1.0.0", workerFor(cloud));
  setToken(s.store(), kToken);
  intake(s);

  Reply r = s.anon("GET", "/api/sync/state");
  ASSERT_EQ(r.status, 200) << r;
  // Before the first cycle: not online, but not tried yet either.
  EXPECT_EQ(r.body, "{\"online\":false,\"pending\":1,\"lastSync\":\"\",\"cloud\":true,\"attempted\":false}\n");

  cloud.answer({CloudAnswer::Reply, 200, R"({"ok":false,"error":"SHOP_SUSPENDED"})"});
  // The second round shows that a refusal neither wears off nor drops the row. Online is false
  // because no cycle has succeeded yet; a refusal by itself leaves that flag as it was.
  for (int cycle = 0; cycle < 2; ++cycle) {
    s.syncer()->tick();
    r = s.anon("POST", "/api/sync/state");  // any method
    ASSERT_EQ(r.status, 200) << r;
    EXPECT_EQ(r.body, "{\"online\":false,\"pending\":1,\"lastSync\":\"\",\"error\":\"SHOP_SUSPENDED\",\"cloud\":true,\"attempted\":true}\n");
  }

  // A default answer is a success and replaces the refusal for the requests that follow.
  cloud.answer({});
  s.syncer()->tick();
  r = s.anon("GET", "/api/sync/state");
  const auto state = nlohmann::ordered_json::parse(r.body);
  std::vector<std::string> keys;
  // ordered_json keeps the members in the order of the reply, so this one comparison checks both
  // the order and that "error" is gone.
  for (auto it = state.begin(); it != state.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"online", "pending", "lastSync", "cloud", "attempted"}));
  EXPECT_EQ(state["online"], true);
  EXPECT_EQ(state["pending"], 0);
  EXPECT_TRUE(parseISO(state["lastSync"].get<std::string>())) << r.body;
}

TEST(SyncStateRoute, WithoutAWorkerAnswersAnEmptyState) {
  LiveServer s;
  Reply r = s.anon("GET", "/api/sync/state");
  ASSERT_EQ(r.status, 200) << r;
  EXPECT_EQ(r.body, "{\"online\":false,\"pending\":0,\"lastSync\":\"\",\"cloud\":false,\"attempted\":false}\n");
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
}

TEST(SyncStateRoute, TheTokenIsInNoReply) {
  testing::TempDir home;
  // HOME points into the temporary directory, so anything a route puts under HOME, a backup for
  // instance, lands there.
  testing::EnvOverride env({{"NORVANE_TOKEN", std::nullopt}, {"HOME", home.path().string()}});
  FakeCloud cloud;
  LiveServer s({}, "1.0.0", workerFor(cloud));
  setToken(s.store(), kToken);
  intake(s);
  // The cloud echoes the token inside its error text. That text ends up in the sync state, which
  // makes it the likeliest way for the token to reach a reply.
  cloud.answer({CloudAnswer::Reply, 200, R"({"ok":false,"error":"bad token )" + kToken + R"("})"});
  s.syncer()->tick();
  ASSERT_EQ(cloud.count(), 1u);
  // Without this check the test could pass just because no token was in use.
  ASSERT_NE(cloud.requests()[0].body.find(kToken), std::string::npos) << "the token goes to the cloud";

  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/api/sync/state"},   {"GET", "/api/status"},        {"GET", "/api/store/profile"},
      {"GET", "/api/repairs"},      {"GET", "/api/store/dashboard"}, {"GET", "/api/store/customers"},
      {"GET", "/api/notifications"}, {"GET", "/api/public/settings"}, {"POST", "/api/backup/now"},
      {"GET", "/api/cloudToken"},   {"GET", "/api/store/cloudToken"},
  };
  for (const auto& [method, path] : routes) {
    // The status may be an error, since only the contents of the body and the headers matter here.
    Reply r = s.call(method, path, "", {{"Content-Length", "0"}});
    EXPECT_NE(r.status, -1) << path << ": " << r;
    EXPECT_EQ(r.body.find(kToken), std::string::npos) << path << " shows the token: " << r.body;
    for (const auto& [name, value] : r.headers)
      EXPECT_EQ(value.find(kToken), std::string::npos) << path << " header " << name;
  }
}

TEST(SyncLoopRoute, TenChangesDuringAPushGiveExactlyOneMoreCycle) {
  testing::EnvOverride env({{"NORVANE_TOKEN", std::nullopt}});
  FakeCloud cloud;
  // Only the first request is held, so the ten saves below fall inside a push that is under way.
  // The limit of 20 seconds leaves them time to finish.
  cloud.script({CloudAnswer{CloudAnswer::Hold, 200, R"({"ok":true})"}});
  // The worker waits on the server's queue, which the API's Kick signals.
  LiveServer s({}, "1.0.0", workerFor(cloud, 20s));
  setToken(s.store(), kToken);
  intake(s);
  // Takes the signal left by the first intake. Otherwise that one could start the second cycle,
  // and the test would say nothing about the ten saves.
  s.wake().tryReceive();  // this test starts the worker itself

  s.syncer()->Start();
  ASSERT_TRUE(cloud.waitForRequests(1));
  for (int i = 0; i < 10; ++i) intake(s);
  cloud.release();

  // Back waiting with nothing pending: no signal is left that would start
  // a cycle too many (the timer's period is far off).
  ASSERT_TRUE(testing::eventually([&] {
    // The count is awaited with >= and checked exactly afterwards, so a cycle too many shows up as
    // a wrong number and not as a timeout.
    return s.syncer()->cycles() >= 2 && s.syncer()->State().Pending == 0 && s.wake().waiting();
  }));
  EXPECT_EQ(s.syncer()->cycles(), 2u);
  ASSERT_EQ(cloud.count(), 2u);
  // The first batch was taken before the ten saves, so it holds one item. The queue keeps a single
  // signal, and the one cycle it starts sends all ten.
  EXPECT_EQ(bodyOf(cloud.requests()[0])["items"].size(), 1u);
  EXPECT_EQ(bodyOf(cloud.requests()[1])["items"].size(), 10u);
  s.syncer()->Stop();
}

}  // namespace
}  // namespace norvane::synctest
