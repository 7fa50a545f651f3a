// The small routes: "status", "guide/seen", "notifications" and
// "public/settings".
#include <gtest/gtest.h>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

// Sent in turn to routes that must give the same answer whatever the method.
const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

// Asked without a session, as the route is public. The exact text also fixes the key order and the
// final newline.
TEST(ApiStatus, NewDatabaseAnswersTheFourMembersInKeyOrder) {
  LiveServer s;
  const Reply r = s.anon("GET", "/api/status");
  ASSERT_EQ(r.status, 200) << r;
  EXPECT_EQ(r.body, "{\"appVersion\":\"1.0.0\",\"guideSeen\":false,\"pinEnabled\":false,\"storeName\":\"\"}\n");
}

TEST(ApiStatus, AppVersionIsTheOneTheServerWasGiven) {
  LiveServer s({}, "2.7.1-rc.3");
  EXPECT_EQ(s.anon("GET", "/api/status").json().value("appVersion", ""), "2.7.1-rc.3");
}

TEST(ApiStatus, FollowsGuidePinAndShopName) {
  LiveServer s;
  auto status = [&] { return s.anon("POST", "/api/status").json(); };

  const Reply seen = s.call("POST", "/api/guide/seen");
  EXPECT_EQ(seen.status, 200) << seen;
  EXPECT_EQ(seen.body, "{\"ok\":true}\n");
  EXPECT_EQ(status().value("guideSeen", false), true);
  EXPECT_EQ(s.call("POST", "/api/guide/seen").body, "{\"ok\":true}\n");  // seen again stays seen
  EXPECT_EQ(status().value("guideSeen", false), true);

  EXPECT_EQ(s.call("POST", "/api/pin/set", R"({"pin":"1234"})").body, "{\"ok\":true}\n");
  EXPECT_EQ(status().value("pinEnabled", false), true);
  EXPECT_EQ(s.call("POST", "/api/pin/set", R"({"pin":"","current":"1234"})").body, "{\"ok\":true}\n");
  EXPECT_EQ(status().value("pinEnabled", true), false);

  ASSERT_EQ(s.call("PATCH", "/api/store/profile", R"({"storeName":"Atelier Amine"})").status, 200);
  EXPECT_EQ(status().value("storeName", ""), "Atelier Amine");

  EXPECT_EQ(s.anon("GET", "/api/status").body,
            "{\"appVersion\":\"1.0.0\",\"guideSeen\":true,\"pinEnabled\":false,"
            "\"storeName\":\"Atelier Amine\"}\n");
}

TEST(ApiMisc, NotificationsAndPublicSettingsAnswerEveryMethod) {
  LiveServer s;
  for (const char* method : kMethods) {
    // The request claims 5 unread; the reply must still say 0, so the body has no influence.
    const Reply n = s.call(method, "/api/notifications", "{\"unread\":5}");
    EXPECT_EQ(n.status, 200) << method;
    EXPECT_EQ(n.body, "{\"items\":[],\"unread\":0}\n") << method;
    const Reply p = s.call(method, "/api/public/settings");
    EXPECT_EQ(p.status, 200) << method;
    EXPECT_EQ(p.body, "{\"downloads\":{}}\n") << method;
  }
}

}  // namespace
}  // namespace norvane::apitest
