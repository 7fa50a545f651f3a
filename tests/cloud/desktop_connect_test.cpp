// A shop's PC joining its cloud account through the real norvane-cloud on a
// real PostgreSQL: the pairing exchange and each of its outcomes, the
// settings card's routes on the desktop's own server, the repairs that then
// go to the account with their tracking codes, and a PC that loses the
// account to another one.
#include <gtest/gtest.h>

#include <string>

#include "cloud/program_harness.h"
#include "domain/repairs.h"
#include "support/repair_calls.h"
#include "support/postgres.h"
#include "sync/cloud_client.h"
#include "sync/pairing.h"
#include "sync/syncer.h"

namespace norvane::cloudtest {
namespace {

using apitest::LiveServer;

// The PC of the test that calls pairWithCloud itself. The tests that go through a desktop server
// pair with that server's own fingerprint.
const std::string kFingerprint(64, 'c');

// Runs the real service program for each test, with one shop whose first pairing code is still
// unused. A code pairs once, so a test that needs a second pairing asks newCode() for another. A
// test that pairs without connect() adds its token to tokens itself, or TearDown cannot look for
// it in the log.
class DesktopConnect : public testing::PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    cloud = std::make_unique<CloudProgram>(conninfo());
    ASSERT_TRUE(cloud->started()) << cloud->process().err();
    shop = makeShop(conninfo(), "owner@example.dz", "Atelier Bab Ezzouar");
    ASSERT_FALSE(shop.code.empty());
  }
  void TearDown() override {
    // A test that stops PostgreSQL and then leaves on a failed ASSERT never reaches its own
    // restart. The database is brought back here, before the service is stopped and the base
    // fixture does its part.
    if (!server().running()) {
      EXPECT_TRUE(server().start()) << server().error();
    }
    if (cloud) {
      // Stopped before its log is searched, so that the search also covers what it writes while
      // shutting down.
      EXPECT_EQ(cloud->stop(), 0);
      for (const std::string& secret : tokens)
        EXPECT_EQ(cloud->process().err().find(secret), std::string::npos) << "a token in the service's log";
    }
    cloud.reset();
    PostgresTest::TearDown();
  }

  std::string newCode() {
    // The command prints the code and a newline, and the last character is cut off: "ABCDEFGH\n"
    // has nine characters, the first eight are kept. It reads the database, so it must run while
    // PostgreSQL does.
    auto r = cloudCommand(conninfo(), {"--pairing-code", shop.shopId});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out.empty() ? std::string() : r.out.substr(0, r.out.size() - 1);
  }
  // The service's clock moves past every unused code's life.
  void expireCodes() {
    // Moves the expiry in the table instead of waiting. It touches every unused code, shop.code
    // too, so after this call a pairing that should succeed needs a code made later.
    ASSERT_TRUE(sql("UPDATE pairing_codes SET expires_at = now() - interval '1 second' WHERE used_at IS NULL").ok());
  }
  // Pairing attempts the service has counted.
  std::string attempts() { return sql("SELECT coalesce(sum(hits), 0) FROM rate_limits").one(); }
  // An address where nothing listens.
  static std::string nobody() { return "http://127.0.0.1:" + std::to_string(freePort()); }

  // A desktop server whose worker pushes with the same account the
  // routes change (a worker that is ticked by hand).
  std::unique_ptr<LiveServer> desktop() {
    // A copy, which the factory keeps by value, so the worker does not depend on the fixture's
    // program object for its address.
    const std::string address = cloud->url();
    apitest::SyncerFactory worker = [address](std::shared_ptr<store::Store> store, sync::WakeQueue& wake) {
      // The environment is empty, so the account can only come from the store, where the connect
      // route writes it. The tests see this as fromEnvironment false.
      auto accounts = std::make_shared<const sync::CloudAccounts>(store, sync::CloudEnvironment{}, address);
      // The machine's fingerprint, as the server pairs with it: the service
      // takes pushes from the PC that paired only.
      return sync::Syncer::NewSyncer(std::move(store), std::move(accounts), "1.0.0", apitest::kServerFingerprint, wake,
                                     std::chrono::hours(1), std::chrono::seconds(20));
    };
    return std::make_unique<LiveServer>(server::UiTree{}, "1.0.0", worker, apitest::CloudSetting{{}, address});
  }

  // Posts a pairing through the desktop's own route and gives back the reply. The token is read
  // from the store because the reply must not show it.
  Json connect(LiveServer& s, const std::string& address, const std::string& code, int want = 200) {
    const apitest::Reply r = s.call("POST", "/api/cloud/connect", Json{{"address", address}, {"code", code}}.dump());
    EXPECT_EQ(r.status, want) << r;
    const std::string token = s.store().KvGet(sync::kCloudTokenKey);
    // No token means a connect that failed, with nothing to keep. The check is needed for the
    // search below too: find("") matches at position 0 of any text and would report a leak.
    if (!token.empty()) {
      tokens.push_back(token);
      EXPECT_EQ(r.body.find(token), std::string::npos) << "the token in a reply";
    }
    return r.json();
  }

  std::unique_ptr<CloudProgram> cloud;
  // The account made in SetUp; its code is spent by the first pairing that succeeds.
  PairingSetup shop;
  // Tokens handed out during the test, each of which TearDown looks for in the service's error
  // output.
  std::vector<std::string> tokens;
};

// Calls the pairing directly, without a desktop server. The first pairing succeeds and spends
// shop.code, which the first refused case then sends again; every later case must fail with its
// own code and leave the devices table as it was.
TEST_F(DesktopConnect, EachOutcomeOfThePairingHasItsOwnCode) {
  const sync::CloudClient client("1.0.0", cloud->url());
  auto paired = sync::pairWithCloud(client, kFingerprint, shop.code);
  ASSERT_TRUE(paired) << paired.error().text;
  tokens.push_back(paired->token);
  EXPECT_GE(paired->token.size(), 43u);
  EXPECT_EQ(paired->shopId, shop.shopId);
  EXPECT_EQ(paired->shopName, "Atelier Bab Ezzouar");
  EXPECT_EQ(sql("SELECT fingerprint FROM devices WHERE retired_at IS NULL").one(), kFingerprint);

  // Each code is made when its case runs, not when the table is built. Made earlier, the later
  // codes would be expired by the third case along with its own.
  const struct {
    const char* name;
    std::function<std::string()> prepare;  // the code to send
    std::string address;                   // empty: the service
    const char* want;
  } cases[] = {
      {"the code once more", [&] { return shop.code; }, "", "PAIRING_CODE_INVALID"},
      {"a code never given", [] { return std::string("ABCDEFGH"); }, "", "PAIRING_CODE_INVALID"},
      {"a code past its life",
       [&] {
         // The code comes first, since expireCodes() changes only rows that exist already.
         const std::string code = newCode();
         expireCodes();
         return code;
       },
       "", "PAIRING_CODE_EXPIRED"},
      {"nothing listening", [&] { return newCode(); }, nobody(), "CLOUD_UNREACHABLE"},
      {"the service without its database (503)",
       [&] {
         // The code is asked for before the stop, because making one needs the database. This case
         // stays last for the same reason: no case after it could get a code.
         const std::string code = newCode();
         EXPECT_TRUE(server().stop()) << server().error();
         return code;
       },
       "", "CLOUD_REFUSED"},
  };
  for (const auto& c : cases) {
    const std::string code = c.prepare();
    const sync::CloudClient to("1.0.0", c.address.empty() ? cloud->url() : c.address);
    auto refused = sync::pairWithCloud(to, kFingerprint, code);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().text, c.want) << c.name;
  }
  // The count below needs the database that the last case stopped.
  ASSERT_TRUE(server().start()) << server().error();
  // Counts retired devices as well, so a refused pairing that had replaced the first device would
  // show here as 2.
  EXPECT_EQ(sql("SELECT count(*) FROM devices").one(), "1") << "no refused pairing made a device";
}

// What the brief of the settings card asks: connect with the code as typed
// off the service's screen, see the account, push, disconnect.
TEST_F(DesktopConnect, TheSettingsCardConnectsTheShopAndItsRepairsGoToTheAccountWithTheirCodes) {
  auto s = desktop();
  // Taken in through the API, so it has a tracking code before the shop is connected, and the
  // service must later hold that same code.
  const Json taken = repairtest::intake(*s);
  // Written by a program from before codes: one still in the shop, one handed back.
  auto older = [&](const char* status) {
    // Saved straight into the store, past the API, with no tracking code set. The status is part
    // of the reference, giving TR-COMPLETED and TR-PICKED_UP.
    domain::Repair r;
    r.ID = domain::newID().value();
    r.Reference = std::string("TR-") + status;
    r.DeviceModel = "Redmi Note 8";
    r.Issue = "Batterie";
    r.Status = status;
    r.PaymentStatus = "UNPAID";
    r.CreatedAt = r.StatusChangedAt = nowISO();
    // Held for this save only: the lock ends with the lambda, before the server is asked for
    // anything else.
    store::Store::Held held = s->store().lock();
    EXPECT_TRUE(domain::save(held, r));
    return r.ID;
  };
  const std::string inShop = older("COMPLETED"), handedBack = older("PICKED_UP");

  // Before any pairing the card already shows the address the server was given. The three pending
  // rows are the intake and the two older repairs.
  apitest::Reply before = s->call("GET", "/api/cloud");
  EXPECT_EQ(before.body, "{\"connected\":false,\"address\":\"" + cloud->url() +
                             "\",\"shop\":\"\",\"lastSync\":\"\",\"pending\":3,\"fromEnvironment\":false}\n");

  // A code such as ABCDEFGH is sent as abcd-efgh, and the address with a slash at its end. Both
  // must be accepted, and the account below shows the address without the slash.
  std::string typed = shop.code.substr(0, 4) + "-" + shop.code.substr(4);
  // The cast to unsigned char is required: std::tolower is undefined for a negative char.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(connect(*s, cloud->url() + "/", typed), (Json{{"ok", true}, {"shop", "Atelier Bab Ezzouar"}}));

  const Json account = s->call("GET", "/api/cloud").json();
  EXPECT_EQ(account, (Json{{"connected", true}, {"address", cloud->url()}, {"shop", "Atelier Bab Ezzouar"},
                           {"lastSync", ""}, {"pending", 3}, {"fromEnvironment", false}}))
      << "the record given a code at connect waits in its one outbox row";
  // Connecting gave a code to the repair still in the shop. The one handed back stays without.
  const Json inShopView = s->call("GET", "/api/repairs/" + inShop).json();
  const std::string code = inShopView["trackingCode"];
  EXPECT_EQ(code.size(), 21u);
  EXPECT_EQ(s->call("GET", "/api/repairs/" + handedBack).json()["trackingCode"], "");

  // The connect woke the worker; its next cycle pushes to the account.
  ASSERT_TRUE(s->wake().tryReceive());
  // The cycle runs here, by hand, so the state read next already shows its result and nothing has
  // to be waited for.
  s->syncer()->tick();
  const Json state = s->call("GET", "/api/sync/state").json();
  EXPECT_EQ(state["online"], true) << state.dump();
  EXPECT_EQ(state["pending"], 0);
  EXPECT_EQ(state["cloud"], true);
  // A record without a tracking code comes back as an empty string, not NULL, so both columns can
  // be read without a check. The handed-back repair must be present with an empty code, not
  // absent.
  const auto rows = sql("SELECT local_id, coalesce(data->>'trackingCode', '') FROM records WHERE shop_id = '" +
                        shop.shopId + "' ORDER BY local_id")
                        .rows;
  std::map<std::string, std::string> held;
  for (const auto& row : rows) held[*row[0]] = *row[1];
  EXPECT_EQ(held, (std::map<std::string, std::string>{
                      {std::string(taken["id"]), std::string(taken["trackingCode"])}, {inShop, code}, {handedBack, ""}}));
  EXPECT_NE(s->call("GET", "/api/cloud").json()["lastSync"], "");

  // The customer's message carries the tracking address while connected.
  ASSERT_EQ(s->call("PATCH", "/api/store/profile",
                    R"({"messageTemplates":{"COMPLETED":{"fr":"Prêt. Suivi : {suivi}"}}})")
                .status,
            200);
  EXPECT_EQ(s->call("GET", "/api/repairs/" + inShop + "/message").json()["text"],
            "Prêt. Suivi : " + cloud->url() + "/s/" + code);

  // Disconnecting drops the token and the shop's name but keeps the address and the repairs.
  const apitest::Reply off = s->call("POST", "/api/cloud/disconnect", "", {{"Content-Length", "0"}});
  ASSERT_EQ(off.status, 200) << off;
  EXPECT_EQ(off.body, "{\"ok\":true}\n");
  EXPECT_EQ(s->store().KvGet(sync::kCloudTokenKey), "");
  const Json after = s->call("GET", "/api/cloud").json();
  EXPECT_EQ(after["connected"], false);
  EXPECT_EQ(after["address"], cloud->url()) << "kept for the next pairing";
  EXPECT_EQ(after["shop"], "");
  EXPECT_EQ(s->call("GET", "/api/repairs?period=all").json()["total"], 3) << "every repair stays";
  // With no account {suivi} becomes empty, and the space before it goes as well: the text ends at
  // the colon.
  EXPECT_EQ(s->call("GET", "/api/repairs/" + inShop + "/message").json()["text"], "Prêt. Suivi :");
  // One more cycle without an account, so the state shows what the worker finds now.
  s->syncer()->tick();
  EXPECT_EQ(s->call("GET", "/api/sync/state").json()["cloud"], false);
}

// The same refusals seen through the desktop's route. After each one the store must hold no token
// and the card must show no account.
TEST_F(DesktopConnect, EachFailedConnectSaysWhatHappenedAndKeepsNothing) {
  auto s = desktop();
  const std::string used = newCode();
  {
    const sync::CloudClient client("1.0.0", cloud->url());
    // Another PC, with its own fingerprint, spends this code, so the desktop later sends one that
    // was valid once but is used.
    auto other = sync::pairWithCloud(client, std::string(64, 'd'), used);
    ASSERT_TRUE(other) << other.error().text;
    tokens.push_back(other->token);
  }
  // asksTheService tells apart refusals that carry the same code. ABC-123 is refused on the
  // desktop and the service counts nothing; ABCDEFGH has the right form, is sent, and is counted
  // as an attempt. It is false as well where the service cannot be reached.
  const struct {
    const char* name;
    std::function<Json()> body;
    bool asksTheService;
    const char* want;
  } cases[] = {
      {"clear text to another computer", [&] { return Json{{"address", "http://192.0.2.1"}, {"code", shop.code}}; },
       false, "ADDRESS_INVALID"},
      {"no address", [&] { return Json{{"code", shop.code}}; }, false, "ADDRESS_INVALID"},
      {"not a code, to an address that would not answer", [] { return Json{{"address", nobody()}, {"code", "ABC-123"}}; },
       false, "PAIRING_CODE_INVALID"},
      {"no code", [&] { return Json{{"address", cloud->url()}}; }, false, "PAIRING_CODE_INVALID"},
      {"a code never given", [&] { return Json{{"address", cloud->url()}, {"code", "ABCDEFGH"}}; }, true,
       "PAIRING_CODE_INVALID"},
      {"a code already used", [&] { return Json{{"address", cloud->url()}, {"code", used}}; }, true,
       "PAIRING_CODE_INVALID"},
      {"a code past its life",
       [&] {
         const std::string code = newCode();
         expireCodes();
         return Json{{"address", cloud->url()}, {"code", code}};
       },
       true, "PAIRING_CODE_EXPIRED"},
      {"nothing listening", [&] { return Json{{"address", nobody()}, {"code", shop.code}}; }, false,
       "CLOUD_UNREACHABLE"},
      {"the service without its database",
       [&] {
         // Must stay the last case: the others need the database for new codes and for the attempt
         // count.
         EXPECT_TRUE(server().stop()) << server().error();
         return Json{{"address", cloud->url()}, {"code", shop.code}};
       },
       false, "CLOUD_REFUSED"},
  };
  for (const auto& c : cases) {
    const Json body = c.body();
    // Read after body() has prepared the case, so only the connect itself can change the count.
    // Once the last case has stopped the database there is nothing to read.
    const std::string counted = server().running() ? attempts() : "";
    const apitest::Reply r = s->call("POST", "/api/cloud/connect", body.dump());
    EXPECT_EQ(r.status, 400) << c.name << ": " << r;
    // The desktop answers 400 whatever the cause, even when the service itself was unavailable;
    // only the message tells the cases apart.
    EXPECT_EQ(r.json(), (Json{{"message", c.want}, {"statusCode", 400}})) << c.name;
    EXPECT_EQ(s->store().KvGet(sync::kCloudTokenKey), "") << c.name;
    EXPECT_EQ(s->call("GET", "/api/cloud").json()["connected"], false) << c.name;
    if (server().running()) {
      EXPECT_EQ(attempts() != counted, c.asksTheService) << c.name << ": attempts " << counted << " then " << attempts();
    }
  }
  ASSERT_TRUE(server().start()) << server().error();
  // A good code still works after all that.
  EXPECT_EQ(connect(*s, cloud->url(), newCode())["ok"], true);
}

// A second PC paired with the same shop takes the account over: the first
// one's next push is refused, and its sync state says why.
TEST_F(DesktopConnect, APCWhoseAccountAnotherTookOverIsToldSo) {
  // Two servers built alike, each with its own store. Their workers use the same fingerprint, so
  // it is the token that gives the first one away.
  auto first = desktop();
  auto second = desktop();
  ASSERT_EQ(connect(*first, cloud->url(), shop.code)["ok"], true);
  repairtest::intake(*first);
  first->syncer()->tick();
  // The first PC's outbox is empty before the takeover, so the one pending row seen later is the
  // repair taken in after it.
  ASSERT_EQ(first->call("GET", "/api/sync/state").json()["pending"], 0);

  ASSERT_EQ(connect(*second, cloud->url(), newCode())["ok"], true);
  repairtest::intake(*first);
  first->syncer()->tick();
  // The refused push loses nothing: its row stays in the outbox, and the account stays set on this
  // PC, with the error beside it.
  const Json state = first->call("GET", "/api/sync/state").json();
  EXPECT_EQ(state["error"], "TOKEN_REPLACED") << state.dump();
  EXPECT_EQ(state["pending"], 1);
  EXPECT_EQ(state["cloud"], true);

  // The PC that took over pushes normally, which shows that the refusal concerns the old token and
  // not the shop.
  repairtest::intake(*second);
  second->syncer()->tick();
  const Json taken = second->call("GET", "/api/sync/state").json();
  EXPECT_EQ(taken["online"], true) << taken.dump();
  EXPECT_FALSE(taken.contains("error"));
}

}  // namespace
}  // namespace norvane::cloudtest
