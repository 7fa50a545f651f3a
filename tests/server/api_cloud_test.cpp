// The settings card's account routes where no service needs to answer:
// their shape, the environment's account that the card may not change, and
// the token kept out of every reply. (Pairing with the real service:
// tests/cloud/desktop_connect_test.cpp; a connect waiting on the service:
// linux/api_cloud_gate_test.cpp.)
#include <gtest/gtest.h>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

using Json = nlohmann::json;

// With no body the request goes out empty but states a Content-Length of 0. A JSON null passed
// explicitly is treated the same way; other values are sent as their dumped text.
Reply post(const LiveServer& s, const std::string& path, const Json& body = nullptr) {
  if (body.is_null()) return s.call("POST", path, "", {{"Content-Length", "0"}});
  return s.call("POST", path, body.dump());
}

TEST(ApiCloud, TheAccountInMembersInOrderNeverTheToken) {
  LiveServer s;
  Reply r = s.call("GET", "/api/cloud");
  ASSERT_EQ(r.status, 200) << r;
  // Compared as raw text, not parsed, so the member order, the compact form and the closing line
  // break are all part of the check.
  EXPECT_EQ(r.body, "{\"connected\":false,\"address\":\"https://cloud.norvane-software.dz\",\"shop\":\"\","
                    "\"lastSync\":\"\",\"pending\":0,\"fromEnvironment\":false}\n");

  ASSERT_TRUE(s.accounts().save("https://cloud.example/base", {"secret-token-5d1f", "shop-3", "Atelier <Kouba>"}));
  r = s.call("GET", "/api/cloud");
  EXPECT_EQ(r.body, "{\"connected\":true,\"address\":\"https://cloud.example/base\",\"shop\":\"Atelier \\u003cKouba\\u003e\","
                    "\"lastSync\":\"\",\"pending\":0,\"fromEnvironment\":false}\n");
  EXPECT_EQ(r.body.find("secret-token"), std::string::npos);
  EXPECT_EQ(s.call("POST", "/api/cloud", "{}").status, 404) << "GET only";
  EXPECT_EQ(s.call("GET", "/api/cloud/connect").status, 404) << "POST only";
  EXPECT_EQ(s.call("GET", "/api/cloud/disconnect").status, 404) << "POST only";
}

// One of the two environment values is enough to take the account over. With the token alone the
// address is the default one, and with the server alone the account still counts as connected.
TEST(ApiCloud, WhileTheEnvironmentSetsTheAccountTheCardCannotChangeIt) {
  const struct {
    const char* name;
    sync::CloudEnvironment env;
    bool connected;
    const char* address;
  } cases[] = {
      {"both", {"http://127.0.0.1:9", "env-token"}, true, "http://127.0.0.1:9"},
      {"the server alone", {"http://127.0.0.1:9", ""}, true, "http://127.0.0.1:9"},
      {"the token alone", {"", "env-token"}, true, "https://cloud.norvane-software.dz"},
  };
  for (const auto& c : cases) {
    LiveServer s({}, "1.0.0", {}, CloudSetting{c.env});
    // A stored account exists beside the environment's. In the first two rows its address differs
    // from the expected one, so the reply shows which of the two won.
    ASSERT_TRUE(s.accounts().save("https://cloud.norvane-software.dz", {"stored-token", "shop-1", "Atelier"}));
    const Json account = s.call("GET", "/api/cloud").json();
    EXPECT_EQ(account["fromEnvironment"], true) << c.name;
    EXPECT_EQ(account["address"], c.address) << c.name;
    EXPECT_EQ(s.call("GET", "/api/cloud").body.find("env-token"), std::string::npos) << c.name;
    for (const char* path : {"/api/cloud/connect", "/api/cloud/disconnect"}) {
      const Reply r = post(s, path, {{"address", "http://127.0.0.1:9"}, {"code", "ABCD2345"}});
      EXPECT_EQ(r.status, 409) << c.name << " " << path;
      EXPECT_EQ(r.json(), (Json{{"message", "CLOUD_FROM_ENVIRONMENT"}, {"statusCode", 409}})) << c.name;
    }
    // Read from the store directly, because the routes do not show the token. A disconnect that
    // got through would have changed this value.
    EXPECT_EQ(s.store().KvGet(sync::kCloudTokenKey), "stored-token") << c.name << ": nothing changed";
  }
}

}  // namespace
}  // namespace norvane::apitest
