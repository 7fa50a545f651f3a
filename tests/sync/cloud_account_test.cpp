// Where the account in use comes from: the environment first, then what a
// pairing stored, then the built-in address; forgetting keeps the address.
#include "sync/cloud_account.h"

#include <gtest/gtest.h>

#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::sync {
namespace {

std::shared_ptr<store::Store> openStore(const testing::TempDir& dir) {
  return testing::openStore(dir.file("norvane.db"));
}

TEST(CloudAccountOnThisPC, TheEnvironmentWinsThenTheStoredAccountThenTheDefault) {
  const PairedShop paired{"stored-token", "shop-7", "Atelier Kouba"};
  const struct {
    const char* name;
    CloudEnvironment env;
    bool stored;
    CloudAccount want;
  } cases[] = {
      {"nothing", {}, false, {"https://default.example", "", "", "", false}},
      {"paired", {}, true, {"https://stored.example", "stored-token", "shop-7", "Atelier Kouba", false}},
      {"the server from the environment", {"http://127.0.0.1:9", ""}, true,
       {"http://127.0.0.1:9", "stored-token", "shop-7", "Atelier Kouba", true}},
      {"the token from the environment: the stored shop is not its", {"", "env-token"}, true,
       {"https://stored.example", "env-token", "", "", true}},
      {"both from the environment, nothing stored", {"http://127.0.0.1:9", "env-token"}, false,
       {"http://127.0.0.1:9", "env-token", "", "", true}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    auto store = openStore(dir);
    CloudAccounts accounts(store, c.env, "https://default.example");
    if (c.stored) {
      ASSERT_TRUE(accounts.save("https://stored.example", paired)) << c.name;
    }
    const CloudAccount a = accounts.current();
    EXPECT_EQ(a.address, c.want.address) << c.name;
    EXPECT_EQ(a.token, c.want.token) << c.name;
    EXPECT_EQ(a.shopId, c.want.shopId) << c.name;
    EXPECT_EQ(a.shopName, c.want.shopName) << c.name;
    EXPECT_EQ(a.fromEnvironment, c.want.fromEnvironment) << c.name;
    EXPECT_EQ(a.connected(), !c.want.token.empty()) << c.name;
    store->Close();
  }
}

TEST(CloudAccountOnThisPC, ForgettingKeepsTheAddressForTheNextPairing) {
  testing::TempDir dir;
  auto store = openStore(dir);
  CloudAccounts accounts(store, {}, "https://default.example");
  ASSERT_TRUE(accounts.save("https://stored.example", {"t1", "shop-1", "Atelier"}));
  ASSERT_TRUE(accounts.forget());
  const CloudAccount a = accounts.current();
  EXPECT_FALSE(a.connected());
  EXPECT_EQ(a.address, "https://stored.example");
  EXPECT_EQ(a.shopName, "");
  EXPECT_EQ(store->KvGet(kCloudTokenKey), "");
  // A second pairing replaces the whole account.
  ASSERT_TRUE(accounts.save("https://other.example", {"t2", "shop-2", "Annexe"}));
  EXPECT_EQ(accounts.current().token, "t2");
  EXPECT_EQ(accounts.current().shopName, "Annexe");
  EXPECT_EQ(accounts.current().address, "https://other.example");
  store->Close();
}

TEST(CloudAccountOnThisPC, AClosedStoreReadsAsNotConnectedAndRefusesToSave) {
  testing::TempDir dir;
  auto store = openStore(dir);
  CloudAccounts accounts(store, {}, "https://default.example");
  ASSERT_TRUE(accounts.save("https://stored.example", {"t1", "shop-1", "Atelier"}));
  store->Close();
  EXPECT_FALSE(accounts.current().connected());
  EXPECT_EQ(accounts.current().address, "https://default.example");
  EXPECT_FALSE(accounts.save("https://stored.example", {"t1", "shop-1", "Atelier"}));
  EXPECT_FALSE(accounts.forget());
}

}  // namespace
}  // namespace norvane::sync
