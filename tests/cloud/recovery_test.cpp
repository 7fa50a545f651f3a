// A shop brought back from its cloud account: the real norvane-cloud on a
// real PostgreSQL serving a shop whose records were pushed through its sync
// route, read back page by page; pages that do not check out (answered by a
// loopback fixture, since no service would write them); the recovery
// through the program's routes into an empty store and over one with
// repairs, one at a time, cancelled without a trace; and the command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>

#include "backup/backup.h"
#include "backup/cloud_recovery.h"
#include "cloud/program_harness.h"
#include "cloud/push_fixture.h"
#include "store/machine_key.h"
#include "store/outbox.h"
#include "domain/replace_contents.h"
#include "support/env_override.h"
#include "support/eventually.h"
#include "support/fake_cloud.h"
#include "support/live_server.h"
#include "support/postgres.h"
#include "sync/cloud_export.h"
#include "sync/pairing.h"

namespace norvane::cloudtest {
namespace {

namespace fs = std::filesystem;
using cloud::testing::localId;
using cloud::testing::Paired;

// The recovering PC's fingerprint. It differs from the 64 a's and 64 b's that the pushing PCs pair
// with, so the service sees a recovery as coming from another machine.
constexpr char kNewPc[] = "1111111111111111111111111111111111111111111111111111111111111111";

// Repairs are compared as their encoded JSON, so a difference in any encoded field fails the test
// and both texts appear in the message.
std::string dumpRepair(const domain::Repair& r) { return json::dump(domain::repairToJson(r)); }

// Keeps the order of its input. A caller that compares two lists directly therefore checks their
// order as well; one that doesn't care about order sorts both first.
std::vector<std::string> dumps(const std::vector<domain::Repair>& repairs) {
  std::vector<std::string> out;
  for (const auto& r : repairs) out.push_back(dumpRepair(r));
  return out;
}

class CloudRecovery : public testing::PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the service would be started on a database that isn't there.
    if (HasFatalFailure()) return;
    cloud = std::make_unique<CloudProgram>(conninfo());
    ASSERT_TRUE(cloud->started()) << cloud->process().err();
  }

  // A shop of its own account, with a PC that pushed `repairs` records (ids
  // 1 to n, every seventh deleted) and, when asked, the settings.
  struct Shop {
    std::string id;
    Paired pc;
    // What was pushed, in id order and deleted ones included: the expected value for whatever is
    // read back.
    std::vector<domain::Repair> repairs;
  };
  // Pairs a first PC, then pushes through the real sync route in batches. With 1203 repairs and
  // the settings that makes six pushes of 200 and a last one of 4 items (3 repairs and the
  // settings). With 0 repairs and no settings nothing is pushed, but the shop is still paired and
  // has a usable token.
  Shop pushedShop(const std::string& email, int repairs, bool settings) {
    Shop s;
    const PairingSetup setup = makeShop(conninfo(), email, "Atelier Bab Ezzouar");
    s.id = setup.shopId;
    s.pc = pair(setup.code, std::string(64, 'a'));
    std::vector<json::Object> batch;
    auto flush = [&] {
      // The last call may find nothing left, as when the repairs are a multiple of 200 and no
      // settings follow; an empty push is then not sent.
      if (batch.empty()) return;
      const Reply r = cloud->post("/api/software/sync", cloud::testing::envelope(s.pc, batch));
      // The whole reply is compared, so a single rejected record shows up here rather than later
      // as a repair missing from the recovery.
      EXPECT_EQ(r.body, cloud::testing::acknowledged(batch.size(), 0));
      batch.clear();
    };
    for (int i = 1; i <= repairs; ++i) {
      // The id is the number in hexadecimal, zero-padded to 24 digits, so ids sort as text in the
      // order of their numbers. The comparisons with the export's order rest on this.
      domain::Repair r = cloud::testing::repair(localId(i), "2026-03-01T08:00:00Z", "fiche " + std::to_string(i));
      // Deleted repairs stay records and count in every expected total: of 1203 repairs 171 are
      // deleted, and 1203 must still come back.
      r.Deleted = i % 7 == 0;
      // Replaces the fixture's reference, which is made of the id's last four hexadecimal digits
      // (TR-04b3 for 1203), with a decimal one, so that the test of the next reference can compare
      // it with 1203.
      r.Reference = "TR-" + std::to_string(i);
      s.repairs.push_back(r);
      batch.push_back(cloud::testing::repairItem(r));
      if (batch.size() == 200) flush();
    }
    if (settings) batch.push_back(cloud::testing::settingsItem("Atelier Bab Ezzouar", "2026-03-01T08:01:00Z"));
    flush();
    return s;
  }

  // Pairing a shop's second PC replaces the token of the first, which the refusal tests use. The
  // service answers a refused code with status 200 too, so an empty token in the result is what
  // tells a refusal.
  Paired pair(const std::string& code, const std::string& fingerprint) {
    const Reply r = cloud->post("/api/software/pair", Json{{"code", code}, {"fingerprint", fingerprint},
                                                             {"deviceName", "CAISSE-1"}, {"os", "Windows 10 Pro"},
                                                             {"appVersion", "1.0.0"}});
    EXPECT_EQ(r.status, 200) << r;
    Paired p;
    p.fingerprint = fingerprint;
    p.token = r.json().value("token", "");
    return p;
  }

  std::string newCode(const std::string& shopId) {
    auto r = cloudCommand(conninfo(), {"--pairing-code", shopId});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The command ends its output with a newline, cut off here. The check for empty output comes
    // first because size() - 1 would wrap around on it.
    return r.out.empty() ? "" : r.out.substr(0, r.out.size() - 1);
  }

  // Held by pointer because the service can start only once the base SetUp has made the database
  // it connects to.
  std::unique_ptr<CloudProgram> cloud;
};

// ---- The pages of a real service ----

TEST_F(CloudRecovery, ReadsEveryPageOfARealShop) {
  // The sizes sit around the service's page of 500 records, the settings counting as one: 499
  // repairs and the settings fill one page exactly, 1203 repairs come as 500, 500 and 203, and
  // with the settings the last page holds 204.
  const struct {
    const char* name;
    int repairs;
    bool settings;
  } cases[] = {
      {"a shop that never sent anything", 0, false},
      {"one page exactly full", 499, true},
      {"three pages, the last one short, no settings", 1203, false},
      {"three pages and the settings", 1203, true},
  };
  // Numbers the owners' addresses, as all cases share one database and each needs an account of
  // its own.
  int n = 0;
  for (const auto& c : cases) {
    const Shop shop = pushedShop("owner" + std::to_string(++n) + "@example.dz", c.repairs, c.settings);
    const sync::CloudClient client("1.0.0", cloud->url());
    sync::ExportProgress progress;
    auto got = sync::fetchShopExport(client, shop.pc.token, shop.pc.fingerprint, backup::recoveryLimits(), &progress);
    ASSERT_TRUE(got) << c.name << ": " << got.error().text;
    // Unsorted on purpose: the records must come back in id order across page borders, with none
    // lost or repeated where one page ends and the next begins.
    EXPECT_EQ(dumps(got->repairs), dumps(shop.repairs)) << c.name;
    // A shop that sent no settings must yield none, rather than a default object, so that a
    // recovery can tell the two apart.
    EXPECT_EQ(got->settings.has_value(), c.settings) << c.name;
    if (got->settings) {
      EXPECT_EQ(got->settings->StoreName, "Atelier Bab Ezzouar") << c.name;
    }
    const std::int64_t records = c.repairs + (c.settings ? 1 : 0);
    EXPECT_EQ(progress.received.load(), records) << c.name;
    EXPECT_EQ(progress.total.load(), records) << c.name;
  }
}

TEST_F(CloudRecovery, TellsARefusalFromAServiceOutOfReach) {
  const Shop shop = pushedShop("owner@example.dz", 3, true);
  const std::string used = newCode(shop.id);
  // Takes the account over from the first PC. From here on shop.pc.token is a replaced token and
  // the code in used is spent, which the cases below need.
  const Paired replacing = pair(used, std::string(64, 'b'));
  const sync::CloudClient client("1.0.0", cloud->url());
  const std::string offPort = "http://127.0.0.1:" + std::to_string(freePort());
  const struct {
    const char* name;
    // Each case is kept as a function so that its request is made in the loop, where a failure can
    // be reported under the case's name.
    std::function<Result<sync::ShopExport>()> run;
    std::string want;
  } cases[] = {
      {"a token another PC replaced",
       [&] { return sync::fetchShopExport(client, shop.pc.token, shop.pc.fingerprint, backup::recoveryLimits()); },
       "CLOUD_REFUSED"},
      {"another PC's fingerprint",
       [&] { return sync::fetchShopExport(client, replacing.token, shop.pc.fingerprint, backup::recoveryLimits()); },
       "CLOUD_REFUSED"},
      {"no service at the address",
       [&] {
         return sync::fetchShopExport(sync::CloudClient("1.0.0", offPort), replacing.token, replacing.fingerprint,
                                      backup::recoveryLimits());
       },
       "CLOUD_UNREACHABLE"},
      {"a code already used",
       [&]() -> Result<sync::ShopExport> {
         // fetchShop pairs before it reads, so a spent code fails at the pairing and its own error
         // comes out, not one from the export.
         auto s = backup::fetchShop(client, kNewPc, used);
         if (!s) return std::unexpected(s.error());
         return s->records;
       },
       "PAIRING_CODE_INVALID"},
  };
  for (const auto& c : cases) {
    auto got = c.run();
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text, c.want) << c.name;
  }
  // The PC that took the account over reads it whole.
  auto got = sync::fetchShopExport(client, replacing.token, replacing.fingerprint, backup::recoveryLimits());
  // Run after the cases to show that none of the refused attempts cost this PC its token.
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->repairs.size(), 3u);
}

// ---- Pages no service should write ----

json::Object repairRecord(int n) {
  json::Object o;
  o["kind"] = "repair";
  o["localId"] = localId(n);
  o["data"] = domain::repairToJson(cloud::testing::repair(localId(n), "2026-03-01T08:00:00Z"));
  // Stated even when false, whereas a pushed item carries the member only for a deleted repair.
  o["deleted"] = false;
  o["at"] = "2026-03-01T08:00:00Z";
  return o;
}

json::Object settingsRecord() {
  json::Object o = cloud::testing::settingsItem("Atelier", "2026-03-01T08:00:00Z");
  o["deleted"] = false;
  return o;
}

// One export page as the service would send it. An empty next marks the last page, and total is
// the count of the shop's records over all pages, not of those on this one.
std::string page(const std::vector<json::Object>& records, const std::string& next, std::int64_t total) {
  json::Object o;
  o["ok"] = true;
  // Made an array before the loop so that a page without records still holds an empty list, and
  // not a missing or null member.
  o["records"] = json::Object::array();
  for (const auto& r : records) o["records"].push_back(r);
  o["next"] = next;
  o["total"] = total;
  return json::dump(o);
}

// Both ends are included: (1, 2) gives two records, (3, 3) gives one.
std::vector<json::Object> repairRecords(int from, int to) {
  std::vector<json::Object> out;
  for (int i = from; i <= to; ++i) out.push_back(repairRecord(i));
  return out;
}

// Takes its record by value, so a case can spoil its own copy while the records shared by the
// other cases stay as they were.
template <class F>
json::Object changed(json::Object o, F change) {
  change(o);
  return o;
}

TEST(CloudExportPages, RefusesAPageThatDoesNotCheckOut) {
  // Ids 1 and 2 here and 3 below; with the settings they make the total of 4 that most two-page
  // cases announce. A case spoils one thing at a time, such as a last page that brings the count
  // to 3 of 4.
  const auto two = repairRecords(1, 2);
  const auto three = repairRecords(3, 3);
  const struct {
    const char* name;
    std::vector<std::string> pages;
    std::string want;  // the error's code, or "" for a shop read whole
  } cases[] = {
      {"two good pages", {page(two, "c1", 4), page({three[0], settingsRecord()}, "", 4)}, ""},
      {"a kind of record the program has not",
       {page({changed(repairRecord(1), [](auto& o) { o["kind"] = "customer"; })}, "", 1)}, "EXPORT_INVALID"},
      {"data that is no object", {page({changed(repairRecord(1), [](auto& o) { o["data"] = "x"; })}, "", 1)},
       "EXPORT_INVALID"},
      {"a repair without an id",
       {page({changed(repairRecord(1), [](auto& o) { o["data"].erase("id"); })}, "", 1)}, "EXPORT_INVALID"},
      {"a repair under another id",
       {page({changed(repairRecord(1), [](auto& o) { o["localId"] = localId(9); })}, "", 1)}, "EXPORT_INVALID"},
      {"settings under another id",
       {page({changed(settingsRecord(), [](auto& o) { o["localId"] = "other"; })}, "", 1)}, "EXPORT_INVALID"},
      {"a record without a kind",
       {page({changed(repairRecord(1), [](auto& o) { o.erase("kind"); })}, "", 1)}, "EXPORT_INVALID"},
      {"one record twice on a page", {page({two[0], two[0]}, "", 2)}, "EXPORT_INVALID"},
      {"a page out of order", {page({two[1], two[0]}, "", 2)}, "EXPORT_INVALID"},
      {"a cursor that goes back", {page(two, "c1", 4), page({two[0], three[0]}, "", 4)}, "EXPORT_INVALID"},
      {"a cursor that repeats its page", {page(two, "c1", 4), page(two, "c2", 4)}, "EXPORT_INVALID"},
      {"the total changing", {page(two, "c1", 4), page({three[0], settingsRecord()}, "", 5)}, "EXPORT_INVALID"},
      {"more records than the total", {page(repairRecords(1, 3), "", 2)}, "EXPORT_INVALID"},
      {"a last page short of the total", {page(two, "c1", 4), page(three, "", 4)}, "EXPORT_INVALID"},
      {"an empty page that names a next one", {page({}, "c1", 1)}, "EXPORT_INVALID"},
      {"a total that is no count", {page(two, "", -2)}, "EXPORT_INVALID"},
      {"more records than any restore takes", {page(two, "c1", backup::kMaxArchiveRepairs + 2)}, "EXPORT_INVALID"},
      {"no next", {R"({"ok":true,"records":[],"total":0})"}, "EXPORT_INVALID"},
      {"records that are no list", {R"({"ok":true,"records":{},"next":"","total":0})"}, "EXPORT_INVALID"},
      {"a page that does not say ok", {R"({"records":[],"next":"","total":0})"}, "EXPORT_INVALID"},
      {"a body that is no JSON", {"<html>maintenance</html>"}, "EXPORT_INVALID"},
      {"a service answering another status", {}, "CLOUD_REFUSED"},
      {"a refusal on the second page", {page(two, "c1", 4), R"({"ok":false,"error":"TOKEN_REPLACED"})"},
       "CLOUD_REFUSED"},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, so that neither unused answers nor recorded requests carry
    // over to the next.
    testing::FakeCloud fake;
    std::vector<testing::CloudAnswer> answers;
    for (const auto& p : c.pages) answers.push_back({testing::CloudAnswer::Reply, 200, p});
    fake.script(answers);
    // Given once the scripted pages are used up. If the client took a bad page and asked for
    // another, it would end with CLOUD_REFUSED instead of EXPORT_INVALID and the case would fail.
    // The case without pages gets this answer at once.
    fake.answer({testing::CloudAnswer::Reply, 503, "{}"});
    const sync::CloudClient client("1.0.0", fake.url());
    auto got = sync::fetchShopExport(client, "tok", kNewPc, backup::recoveryLimits());
    if (c.want.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text;
      EXPECT_EQ(got->repairs.size(), 3u) << c.name;
      EXPECT_TRUE(got->settings) << c.name;
      // Each page asked after the one before, with the token and the PC.
      const auto requests = fake.requests();
      ASSERT_EQ(requests.size(), 2u) << c.name;
      for (std::size_t i = 0; i < requests.size(); ++i) {
        const Json body = Json::parse(requests[i].body);
        EXPECT_EQ(requests[i].path, "/api/software/export");
        // The cursor goes back exactly as the page before gave it, and the first request sends an
        // empty one.
        EXPECT_EQ(body["after"], i == 0 ? "" : "c1");
        EXPECT_EQ(body["token"], "tok");
        EXPECT_EQ(body["fingerprint"], kNewPc);
      }
    } else {
      ASSERT_FALSE(got) << c.name;
      // Only the code before the first colon is compared, since detail may follow it. Without a
      // colon find gives npos and substr keeps the whole text.
      EXPECT_EQ(got.error().text.substr(0, got.error().text.find(':')), c.want) << c.name << ": " << got.error().text;
    }
  }
}

// ---- Through the program's routes ----

class RecoveryRoute : public CloudRecovery {
 protected:
  // Lies under the temporary HOME set below, so a test sees no archive but those its own program
  // wrote.
  fs::path backups() const { return home.path() / "Documents" / "Norvane Software" / "Sauvegardes"; }

  // A program on an empty store, with this PC's fingerprint.
  std::unique_ptr<apitest::LiveServer> program() {
    auto live = std::make_unique<apitest::LiveServer>();
    // The LiveServer owns the store, so this shared_ptr gets a deleter that does nothing; an
    // ordinary one would delete the store a second time.
    std::shared_ptr<store::Store> store(&live->store(), [](store::Store*) {});
    live->server().useCloudAccount(std::make_shared<sync::CloudAccounts>(store, sync::CloudEnvironment{}, ""), kNewPc);
    return live;
  }

  // 202 means the recovery was started, not that it succeeded: it runs on in the background and
  // its outcome is read through finished(). Refusals made before the start come with the other
  // status in want.
  static Json recover(apitest::LiveServer& live, const std::string& address, const std::string& code,
                      int want = 202) {
    const apitest::Reply r = live.call("POST", "/api/cloud/recover", Json{{"address", address}, {"code", code}}.dump());
    EXPECT_EQ(r.status, want) << r;
    return r.json();
  }
  static Json state(apitest::LiveServer& live) { return live.call("GET", "/api/cloud/recover").json(); }
  static Json finished(apitest::LiveServer& live) {
    // On a timeout the expectation fails and the caller still gets the state, then "running", so
    // its own checks fail with something to show.
    EXPECT_TRUE(testing::eventually([&] { return state(live)["state"] != "running"; }, std::chrono::seconds(60)));
    return state(live);
  }
  static std::int64_t stored(store::Store& s) { return domain::StoredRepairCount(s); }

  testing::TempDir home;
  // Must stay declared after home, whose path it reads when it is built. Being destroyed first, it
  // is also gone before the folder it points to.
  testing::EnvOverride env{{{"HOME", home.path().string()}}};
};

TEST_F(RecoveryRoute, BringsTheShopBackIntoAnEmptyStore) {
  const Shop shop = pushedShop("owner@example.dz", 1203, true);
  auto live = program();
  EXPECT_EQ(state(*live), Json::parse(R"({"state":"idle","received":0,"total":0,"error":""})"));
  // The slash and the spaces stand for what a person may paste. Both must be dropped: the address
  // stored below is compared with the plain one.
  EXPECT_EQ(recover(*live, cloud->url() + "/", " " + newCode(shop.id) + " "), Json::parse(R"({"ok":true})"));
  const Json done = finished(*live);
  // 1203 repairs and the settings make 1204 records, while repairs leaves the settings out.
  EXPECT_EQ(done, Json::parse(R"({"state":"done","received":1204,"total":1204,"error":"","repairs":1203})"));
  // Compared as raw text as well, which also pins the order of the members and the closing
  // newline.
  EXPECT_EQ(live->call("GET", "/api/cloud/recover").body,
            "{\"state\":\"done\",\"received\":1204,\"total\":1204,\"error\":\"\",\"repairs\":1203}\n");

  auto bundle = backup::exportBundle(live->store());
  ASSERT_TRUE(bundle) << bundle.error().text;
  // Both sides are sorted because the order in which the store hands out its repairs is not what
  // is tested here.
  std::vector<std::string> got = dumps(bundle->Repairs), want = dumps(shop.repairs);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(bundle->Settings.StoreName, "Atelier Bab Ezzouar");
  // Connected with the pairing's token, the guide behind it, everything
  // queued as after a restore, and no safety archive of an empty store.
  EXPECT_EQ(live->store().KvGet(sync::kCloudAddressKey), cloud->url());
  EXPECT_FALSE(live->store().KvGet(sync::kCloudTokenKey).empty());
  EXPECT_EQ(live->store().KvGet(sync::kCloudShopNameKey), "Atelier Bab Ezzouar");
  EXPECT_EQ(live->call("GET", "/api/status").json()["guideSeen"], true);
  EXPECT_EQ(store::PendingCount(live->store()), 1204);
  // The folder may be missing or there but empty. exists() comes first since is_empty() throws on
  // a path that doesn't exist.
  EXPECT_FALSE(fs::exists(backups()) && !fs::is_empty(backups()));
  // The next reference follows the highest restored one.
  const apitest::Reply intake = live->call(
      "POST", "/api/repairs",
      Json{{"deviceModel", "Redmi 9"}, {"issue", "Batterie"}, {"customerName", "Amel"}, {"customerPhone", "0550123456"}, {"technicianName", "Karim"}}
          .dump());
  ASSERT_EQ(intake.status, 201) << intake;
  // Repair 1203 holds the highest reference and is not a deleted one (1203 = 7 * 171 + 6).
  // Numbering that began again from 1 in the restored store would clash with references already
  // given.
  EXPECT_GT(domain::referenceNumber(intake.json()["reference"].get<std::string>()), 1203) << intake;
}

TEST_F(RecoveryRoute, OverAStoreWithRepairsKeepsItInASafetyArchive) {
  const Shop shop = pushedShop("owner@example.dz", 5, true);
  auto live = program();
  // Neither name occurs in the shop from the cloud, so the archive's content can be told from what
  // replaced it.
  for (const char* name : {"Sofiane", "Nadia"}) {
    const apitest::Reply r = live->call(
        "POST", "/api/repairs",
        Json{{"deviceModel", "Galaxy A12"}, {"issue", "Écran"}, {"customerName", name}, {"technicianName", "Karim"}}
            .dump());
    ASSERT_EQ(r.status, 201) << r;
  }
  recover(*live, cloud->url(), newCode(shop.id));
  EXPECT_EQ(finished(*live)["state"], "done");
  EXPECT_EQ(stored(live->store()), 5);
  std::vector<fs::path> safety;
  for (const auto& e : fs::directory_iterator(backups()))
    if (e.path().filename().string().find("avant-restauration") != std::string::npos) safety.push_back(e.path());
  ASSERT_EQ(safety.size(), 1u);
  // Read back rather than just found: an archive written after the replacement would hold the
  // cloud's five repairs, not these two.
  auto kept = backup::readArchive(testing::readFileBytes(safety[0].string()));
  ASSERT_TRUE(kept) << kept.error().text;
  std::set<std::string> names;
  for (const auto& r : kept->Repairs) names.insert(r.CustomerName);
  EXPECT_EQ(names, (std::set<std::string>{"Sofiane", "Nadia"}));
}

// A shop that never changed its settings sent none: the PC's own stay,
// rather than the defaults over them.
TEST_F(RecoveryRoute, WithoutSettingsInTheCloudTheStoresOwnStay) {
  const Shop shop = pushedShop("owner@example.dz", 2, false);
  auto live = program();
  // Set to values other than the defaults, so that defaults written over them would show.
  const apitest::Reply saved = live->call("PATCH", "/api/store/profile", R"({"storeName":"Atelier Oran","city":"Oran"})");
  ASSERT_EQ(saved.status, 200) << saved;
  recover(*live, cloud->url(), newCode(shop.id));
  EXPECT_EQ(finished(*live)["state"], "done");
  EXPECT_EQ(stored(live->store()), 2);
  const Json profile = live->call("GET", "/api/store/profile").json();
  EXPECT_EQ(profile["name"], "Atelier Oran") << profile;
  EXPECT_EQ(profile["city"], "Oran") << profile;
}

TEST_F(RecoveryRoute, RefusesBadInputBeforeAnything) {
  auto live = program();
  const struct {
    const char* name;
    std::string address, code, want;
  } cases[] = {
      {"clear text to another computer", "http://192.0.2.1", "ABCD-EFGH", "ADDRESS_INVALID"},
      {"no address", "", "ABCDEFGH", "ADDRESS_INVALID"},
      {"a code with a letter the codes never hold", cloud->url(), "ABCDEFG0", "PAIRING_CODE_INVALID"},
      {"a code too short", cloud->url(), "ABCD", "PAIRING_CODE_INVALID"},
  };
  // The status 400 comes at once and the state stays idle, so bad input is refused before a run
  // begins. Each case spoils either the address or the code and keeps the other well formed;
  // ABCDEFG0 has the right length and fails on its 0 alone.
  for (const auto& c : cases) {
    const Json r = recover(*live, c.address, c.code, 400);
    EXPECT_EQ(r["message"], c.want) << c.name;
    EXPECT_EQ(state(*live)["state"], "idle") << c.name;
  }
}

// The service frozen: the recovery waits on its first exchange, which the
// test sees as "running" for as long as it likes.
class FrozenCloud {
 public:
  explicit FrozenCloud(CloudProgram& cloud) : pid_(cloud.process().pid()) {
    // A stopped process keeps its listening socket, and the kernel goes on accepting connections
    // for it. The client therefore connects and waits, where a killed service would refuse it and
    // end the recovery.
    EXPECT_EQ(::kill(pid_, SIGSTOP), 0);
    int status = 0;
    // kill() may return before the process has stopped. WUNTRACED makes waitpid report the stop,
    // so no request sent after this line can still be answered. It works because the service is a
    // child of the test.
    EXPECT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
  }
  // In the destructor so that the service also wakes when an ASSERT leaves the test early; a
  // process left stopped would keep a request to terminate pending.
  ~FrozenCloud() { ::kill(pid_, SIGCONT); }

 private:
  pid_t pid_;
};

TEST_F(RecoveryRoute, OneRestoreOrRecoveryAtATime) {
  const Shop shop = pushedShop("owner@example.dz", 4, true);
  auto live = program();
  const std::string code = newCode(shop.id);
  {
    FrozenCloud frozen(*cloud);
    recover(*live, cloud->url(), code);
    EXPECT_EQ(state(*live)["state"], "running");
    // The same code is sent again, refused for the running recovery and not for the code, which
    // the first run has yet to use.
    EXPECT_EQ(recover(*live, cloud->url(), code, 409)["message"], "RESTORE_RUNNING");
    const apitest::Reply restore = live->call("POST", "/api/backup/restore", R"({"name":"norvane-2026-01-01.nrvbak"})");
    EXPECT_EQ(restore.status, 409) << restore;
    EXPECT_EQ(restore.json()["message"], "RESTORE_RUNNING");
  }
  // Outside the block, since the service has to wake before the run can end.
  EXPECT_EQ(finished(*live)["state"], "done");
  EXPECT_EQ(stored(live->store()), 4);
  // Once done, the gate is free again.
  EXPECT_EQ(recover(*live, cloud->url(), code)["ok"], true);
  // The second run gets past the gate and is accepted, then fails in the background because the
  // first one spent the code.
  EXPECT_EQ(finished(*live)["error"], "PAIRING_CODE_INVALID");
}

TEST_F(RecoveryRoute, CancelledLeavesTheStoreAsItWas) {
  const Shop shop = pushedShop("owner@example.dz", 4, true);
  auto live = program();
  ASSERT_EQ(live->call("POST", "/api/repairs",
                       Json{{"deviceModel", "Nokia"}, {"issue", "Clavier"}, {"customerName", "Lyes"},
                            {"technicianName", "Karim"}}
                           .dump())
                .status,
            201);
  // The repair's full encoding, kept to show afterwards that the same content is there and not
  // merely one repair.
  const std::string before = json::dump(domain::repairToJson(backup::exportBundle(live->store())->Repairs.at(0)));
  {
    FrozenCloud frozen(*cloud);
    recover(*live, cloud->url(), newCode(shop.id));
    // Makes sure there is a live run to cancel; without it the test could pass on a recovery that
    // had already failed.
    ASSERT_EQ(state(*live)["state"], "running");
    // As when the program closes.
    live->server().endCloudRecovery();
  }
  // Read once, without polling: endCloudRecovery has to return with the run over, and to do so
  // while the service is still frozen, as it is called inside the block above.
  const Json cancelled = state(*live);
  EXPECT_EQ(cancelled["state"], "failed");
  EXPECT_EQ(cancelled["error"], "RECOVERY_CANCELLED");
  ASSERT_EQ(stored(live->store()), 1);
  EXPECT_EQ(json::dump(domain::repairToJson(backup::exportBundle(live->store())->Repairs.at(0))), before);
  EXPECT_EQ(live->store().KvGet(sync::kCloudTokenKey), "");
  // No safety archive either, since the run was stopped before it came to replace anything.
  EXPECT_FALSE(fs::exists(backups()) && !fs::is_empty(backups()));
}

TEST_F(RecoveryRoute, AFailedRecoveryChangesNothingAndCanStartAgain) {
  const Shop shop = pushedShop("owner@example.dz", 3, true);
  auto live = program();
  // Nothing listens on this port, so the run starts with 202 and fails at its first exchange.
  recover(*live, "http://127.0.0.1:" + std::to_string(freePort()), newCode(shop.id));
  const Json failed = finished(*live);
  EXPECT_EQ(failed["state"], "failed");
  EXPECT_EQ(failed["error"], "CLOUD_UNREACHABLE");
  EXPECT_EQ(stored(live->store()), 0);
  EXPECT_EQ(live->store().KvGet(sync::kCloudTokenKey), "");
  EXPECT_EQ(live->call("GET", "/api/status").json()["guideSeen"], false);

  // Accepted with 202, which shows that a failed run frees the gate just as a finished one does.
  recover(*live, cloud->url(), newCode(shop.id));
  EXPECT_EQ(finished(*live)["state"], "done");
  EXPECT_EQ(stored(live->store()), 3);
}

TEST_F(RecoveryRoute, ShowsItsProgressWhileAPageIsAwaited) {
  testing::FakeCloud fake;
  // The answers are given in order: the pairing, a first page of two records, then a last page
  // held back until release(), which keeps the run between two pages for as long as the test looks
  // at it.
  fake.script({{testing::CloudAnswer::Reply, 200, R"({"ok":true,"token":"tok","shop":{"id":"s","name":"Atelier"}})"},
               {testing::CloudAnswer::Reply, 200, page(repairRecords(1, 2), "c1", 4)},
               {testing::CloudAnswer::Hold, 200, page({repairRecord(3), settingsRecord()}, "", 4)}});
  auto live = program();
  recover(*live, fake.url(), "ABCDEFGH");
  // The count moves once a page is in, and the total is known from the first page, hence 2 of 4
  // here.
  ASSERT_TRUE(testing::eventually([&] { return state(*live)["received"] == 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(state(*live), Json::parse(R"({"state":"running","received":2,"total":4,"error":""})"));
  fake.release();
  // Four records, of which three are repairs and one the settings.
  EXPECT_EQ(finished(*live), Json::parse(R"({"state":"done","received":4,"total":4,"error":"","repairs":3})"));
}

// ---- The command line ----

struct NewPc {
  testing::TempDir pd, home;
  std::string db() const { return pd.file("Norvane Software/norvane.db"); }
  // Points the data folder and the home to temporary ones, so the real program finds an empty PC
  // and leaves the data of the machine running the test alone.
  testing::EnvChanges env() const {
    return {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()}, {"HOME", home.path().string()},
            {"XDG_RUNTIME_DIR", home.path().string()}};
  }
  testing::ProcessResult restore(const std::string& address, const std::string& code) const {
    return testing::runProcess({testing::builtProgram("norvane"), "--restore-from-cloud", address, code}, env());
  }
  std::string query(const std::string& sql) const {
    // The key comes from this machine's own fingerprint and not from kNewPc, because here the real
    // program runs and makes its store for the machine it is on.
    auto r = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey",
                                  store::DBKey(store::MachineFingerprint()), db(), sql});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

TEST_F(CloudRecovery, CommandLineRestoresAndSaysWhy) {
  const Shop shop = pushedShop("owner@example.dz", 12, true);
  const std::string code = newCode(shop.id);
  {
    NewPc pc;
    const auto r = pc.restore(cloud->url(), code);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "restored 12 repairs from " + cloud->url() + "\n");
    EXPECT_EQ(r.err, "");
    // Repair 7 was pushed as deleted and still has its row, so the table counts 12.
    EXPECT_EQ(pc.query("SELECT count(*) FROM repairs"), "[12]\n");
    // Asks whether each value is empty instead of printing it, so the token stays out of the
    // output. A 0 means there is a value, and a missing key would leave out its row.
    EXPECT_EQ(pc.query("SELECT k, v = '' FROM kv WHERE k IN ('cloudAddress','cloudToken','guideSeen') ORDER BY k"),
              "[\"cloudAddress\",0]\n[\"cloudToken\",0]\n[\"guideSeen\",0]\n");
  }
  const struct {
    const char* name;
    std::string address, code, want;
  } cases[] = {
      {"clear text to another computer", "http://192.0.2.1:8080", code,
       "http:// is allowed only to this computer; use https://"},
      {"no address at all", "cloud", code, "the address must start with https://"},
      {"a code that is none", cloud->url(), "ABC", "PAIRING_CODE_INVALID"},
      {"a code already used", cloud->url(), code, "PAIRING_CODE_INVALID"},
      {"no service there", "http://127.0.0.1:" + std::to_string(freePort()), newCode(shop.id), "CLOUD_UNREACHABLE"},
  };
  for (const auto& c : cases) {
    // A new PC for each case, so that a database found afterwards can only come from that case's
    // run.
    NewPc pc;
    const auto r = pc.restore(c.address, c.code);
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find(c.want), std::string::npos) << c.name << ": " << r.err;
    // Stricter than an empty store: a refused or failed restore must not even create the database
    // file.
    EXPECT_FALSE(fs::exists(pc.db())) << c.name;
  }
}

}  // namespace
}  // namespace norvane::cloudtest
