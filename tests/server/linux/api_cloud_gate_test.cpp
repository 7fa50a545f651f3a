// A connect that waits on the service, over the POSIX fake peer that can
// hold its answer for as long as the test needs.
#include <gtest/gtest.h>

#include <future>

#include "support/fake_cloud.h"
#include "support/live_server.h"

namespace norvane::apitest {
namespace {

using Json = nlohmann::json;
using testing::CloudAnswer;
using testing::FakeCloud;

Reply post(const LiveServer& s, const std::string& path, const Json& body) {
  return s.call("POST", path, body.dump());
}

// A connect that waits on the service holds no lock: the API answers
// meanwhile, and a second connect is refused rather than queued behind it.
TEST(ApiCloudGate, ASecondConnectWhileOneWaitsIsRefused) {
  FakeCloud held;
  held.answer({CloudAnswer::Hold, 200, R"({"ok":true,"token":"held-token","shop":{"id":"s1","name":"Atelier"}})"});
  LiveServer s;
  const Json body = {{"address", held.url()}, {"code", "ABCD2345"}};
  auto first = std::async(std::launch::async, [&] { return post(s, "/api/cloud/connect", body); });
  ASSERT_TRUE(held.waitForRequests(1));

  const Reply second = post(s, "/api/cloud/connect", {{"address", held.url()}, {"code", "WXYZ6789"}});
  EXPECT_EQ(second.status, 409) << second;
  EXPECT_EQ(second.json(), (Json{{"message", "CLOUD_CONNECT_RUNNING"}, {"statusCode", 409}}));
  EXPECT_EQ(s.call("GET", "/api/cloud").json()["connected"], false);
  EXPECT_EQ(s.call("POST", "/api/repairs",
                   R"({"deviceModel":"Galaxy A52","issue":"Ecran","technicianName":"Karim"})")
                .status,
            201);

  held.release();
  const Reply done = first.get();
  EXPECT_EQ(done.body, "{\"ok\":true,\"shop\":\"Atelier\"}\n") << done;
  EXPECT_EQ(held.count(), 1u) << "the refused connect sent nothing";
  // Done: the gate is free again.
  const Reply again = post(s, "/api/cloud/connect", {{"address", held.url()}, {"code", "WXYZ6789"}});
  EXPECT_EQ(again.status, 200) << again;
}

}  // namespace
}  // namespace norvane::apitest
