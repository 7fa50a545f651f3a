#include "sync/cloud_client.h"

#include <gtest/gtest.h>

#include "platform/machine_identity.h"
#include "sync/cloud_address.h"
#include "support/fake_cloud.h"

namespace norvane::sync {
namespace {

using namespace std::chrono_literals;
using testing::CloudAnswer;
using testing::FakeCloud;

TEST(CloudClient, PostsTheEncodedBodyToTheActionsPathWithFixedHeaders) {
  FakeCloud cloud;
  cloud.answer({CloudAnswer::Reply, 200, R"({"ok":true,"accepted":2})"});
  CloudClient client("1.0.0", cloud.url(), 5s);
  json::Object body;
  body["zeta"] = 1;
  body["alpha"] = "<b>";
  auto reply = client.post("sync", body);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ((*reply)["accepted"], 2);

  ASSERT_EQ(cloud.count(), 1u);
  const auto req = cloud.requests()[0];
  EXPECT_EQ(req.path, "/api/software/sync");
  EXPECT_EQ(req.body, R"({"zeta":1,"alpha":"\u003cb\u003e"})");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("User-Agent"), "NorvaneSoftware/1.0.0 (Windows)");
  // A default User-Agent added next to the client's own would make this count 2.
  EXPECT_EQ(req.headerCount("User-Agent"), 1u);
}

TEST(CloudClient, ABaseURLWithAPathKeepsIt) {
  FakeCloud cloud;
  // The action path is appended to the base's path: "/cloud/v1" and "ping" give
  // "/cloud/v1/api/software/ping".
  CloudClient client("2.5.0", cloud.url() + "/cloud/v1", 5s);
  ASSERT_TRUE(client.post("ping", json::Object::object()));
  EXPECT_EQ(cloud.requests()[0].path, "/cloud/v1/api/software/ping");
  EXPECT_EQ(cloud.requests()[0].header("User-Agent"), "NorvaneSoftware/2.5.0 (Windows)");
}

TEST(CloudClient, OnlyStatus200WithAJSONObjectSucceeds) {
  struct Case {
    int status;
    std::string body;
    bool ok;
  };
  // Success depends on the status and on the body starting with a whole JSON object, not on what
  // "ok" says. Text after the object is tolerated, but an object cut short, an array, a string or
  // null is not. The 201 and 202 rows show that other 2xx codes fail even with a good body.
  const Case cases[] = {
      {200, R"({"ok":true})", true},
      {200, R"({"ok":false,"error":"X"})", true},  // a refusal is the caller's to read
      {200, R"({"ok":true} and then noise)", true},
      {200, "  {}  ", true},
      {201, R"({"ok":true})", false},
      {202, R"({"ok":true})", false},
      {204, "", false},
      {301, R"({"ok":true})", false},
      {400, R"({"ok":true})", false},
      {500, R"({"ok":true})", false},
      {200, "", false},
      {200, "not json", false},
      {200, "[1,2]", false},
      {200, "\"text\"", false},
      {200, "null", false},
      {200, R"({"ok":tr)", false},
  };
  FakeCloud cloud;
  CloudClient client("1.0.0", cloud.url(), 5s);
  for (const Case& c : cases) {
    // The answer is replaced before each post, so one fake and one client serve all rows.
    cloud.answer({CloudAnswer::Reply, c.status, c.body});
    auto reply = client.post("sync", json::Object::object());
    EXPECT_EQ(bool(reply), c.ok) << c.status << " " << c.body;
  }
}

TEST(CloudClient, AnUnusableBaseURLFailsWithoutARequest) {
  // The named bases lack a scheme or have one that is not HTTP. post must return an error for
  // them.
  for (const char* base : {"", "cloud.example", "ftp://127.0.0.1"}) {
    CloudClient client("1.0.0", base, 2s);
    EXPECT_FALSE(client.post("sync", json::Object::object())) << base;
  }
}

TEST(CloudClient, AClearTextAddressToAnotherComputerIsRefusedBeforeAnyConnection) {
  // A documentation-range address: a connection attempt would end in a
  // transport error or the time limit, never in this refusal.
  CloudClient client("1.0.0", "http://192.0.2.1:8080", 2s);
  EXPECT_FALSE(client.address());
  auto reply = client.post("sync", json::Object::object());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, kClearTextRefused);
  EXPECT_TRUE(CloudClient("1.0.0", "http://127.0.0.1:1").address());
  EXPECT_TRUE(CloudClient("1.0.0", "https://192.0.2.1").address());
}

TEST(CloudClient, BaseBodyHoldsTheDeviceIdentityInOrder) {
  // The address is just a filler here, as this test does not post.
  CloudClient client("1.0.0", "http://127.0.0.1:1");
  const json::Object body = client.baseBody(std::string(64, 'a'));
  std::vector<std::string> keys;
  // The keys are read by iteration, because comparing two objects might not show a change of
  // order.
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "deviceName", "fingerprint", "os"}));
  EXPECT_EQ(body["appVersion"], "1.0.0");
  EXPECT_EQ(body["fingerprint"], std::string(64, 'a'));
  EXPECT_EQ(body["deviceName"], platform::computerName());
  const std::string os = body["os"];
  EXPECT_FALSE(os.empty());
  const std::string fromRegistry =
      platform::regString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
  // The product name read from the registry is expected as it is, with "Windows" standing in when
  // there is none.
  EXPECT_EQ(os, fromRegistry.empty() ? "Windows" : fromRegistry);
}

}  // namespace
}  // namespace norvane::sync
