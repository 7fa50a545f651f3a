// The whole way, with the real programs: a shop made and a pairing code
// drawn through norvane-cloud's command line, the code exchanged for a
// token, and the real desktop program (headless, pointed at the service)
// taking in, editing and deleting repairs through its own API while its
// sync worker pushes them. The service must end up holding exactly the
// newest version of every record the desktop stored, and keep it across a
// restart of either side. Two instances on one database answer any
// request in turn.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "cloud/program_harness.h"
#include "cloud/service.h"
#include "cloud/shop_state.h"
#include "store/machine_key.h"
#include "support/postgres.h"

namespace norvane::cloudtest {
namespace {

class ProgramEndToEnd : public testing::PostgresTest {
 protected:
  // A shop with a PC paired through cloud: the shop id and the token.
  std::pair<std::string, std::string> pairedShop(const CloudProgram& cloud, const std::string& email,
                                                 const std::string& fingerprint) {
    const PairingSetup setup = makeShop(conninfo(), email, "Atelier Kouba");
    const Reply paired = cloud.post("/api/software/pair", Json{{"code", setup.code},
                                                               {"fingerprint", fingerprint},
                                                               {"deviceName", "COMPTOIR"},
                                                               {"os", "Windows 11 Pro"},
                                                               {"appVersion", "1.0.0"}});
    EXPECT_EQ(paired.status, 200) << paired;
    const Json j = paired.json();
    EXPECT_EQ(j.value("ok", false), true) << paired;
    return {setup.shopId, j.value("token", "")};
  }
};

// What the service answers to the shop's export, every page.
HeldRecords exported(const CloudProgram& cloud, const std::string& token, const std::string& fingerprint) {
  HeldRecords out;
  std::string after;
  for (int page = 0; page < 10; ++page) {
    const Reply r = cloud.post("/api/software/export", Json{{"token", token}, {"fingerprint", fingerprint}, {"after", after}});
    EXPECT_EQ(r.status, 200) << r;
    const Json j = r.json();
    EXPECT_EQ(j.value("ok", false), true) << r;
    if (!j.contains("records")) break;
    for (const Json& rec : j["records"])
      out[rec.value("kind", "") + ":" + rec.value("localId", "")] =
          HeldRecord{rec["data"], rec.value("deleted", false), rec.value("at", "")};
    after = j.value("next", "");
    if (after.empty()) break;
  }
  return out;
}

// The desktop's records with their "at" as pushed: a repair's is its
// updatedAt; the settings' is the time it was queued, which the service
// keeps and the desktop does not.
void expectSame(const HeldRecords& desktop, HeldRecords service, const char* what) {
  ASSERT_EQ(service.size(), desktop.size()) << what;
  for (const auto& [key, held] : desktop) {
    auto it = service.find(key);
    ASSERT_NE(it, service.end()) << what << ": " << key << " missing";
    if (key == "settings:main") it->second.at = held.at;
    EXPECT_EQ(it->second, held) << what << ": " << key;
  }
}

// Waits until the desktop's worker has had everything accepted.
bool pushedAll(DesktopProgram& desktop, Json& state) {
  return testing::eventually(
      [&] {
        state = desktop.syncState();
        return state.value("pending", -1) == 0 && state.value("online", false);
      },
      120s);
}

TEST_F(ProgramEndToEnd, TheServiceHoldsTheNewestOfEveryRecordAcrossRestarts) {
  const int port = freePort();
  ASSERT_GT(port, 0);
  const std::vector<std::string> listen{"--listen", "127.0.0.1:" + std::to_string(port)};
  auto cloud = std::make_unique<CloudProgram>(conninfo(), EnvChanges{}, listen);
  ASSERT_TRUE(cloud->started()) << cloud->process().err();
  const std::string fingerprint = store::MachineFingerprint();
  const auto [shopId, token] = pairedShop(*cloud, "owner@example.dz", fingerprint);
  ASSERT_FALSE(token.empty());

  testing::TempDir data, home;
  const std::string db = data.file("Norvane Software/norvane.db");
  auto desktop = std::make_unique<DesktopProgram>(data, home, cloud->url(), token);
  ASSERT_TRUE(desktop->started()) << desktop->process().err();

  // 450 repairs taken in; most changed once or more after, some deleted.
  std::vector<std::string> ids;
  for (int i = 0; i < 450; ++i) {
    Json in = {{"deviceModel", "Galaxy A" + std::to_string(10 + i % 60)},
               {"issue", i % 2 ? "Écran cassé" : "Batterie"},
               {"technicianName", i % 3 ? "Karim" : "Nadia"},
               {"customerName", "Client " + std::to_string(i)},
               {"customerPhone", "0551" + std::to_string(100000 + i)}};
    if (i % 4) in["price"] = 1500 + 100 * i;
    const Json created = desktop->call("POST", "/api/repairs", in, 201);
    ASSERT_TRUE(created.contains("id")) << i;
    ids.push_back(created["id"]);
  }
  desktop->call("PATCH", "/api/store/profile", Json{{"storeName", "Atelier Kouba"}, {"city", "Alger"}});
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string path = "/api/repairs/" + ids[i];
    if (i % 3 == 0) desktop->call("PATCH", path, Json{{"notes", "Rappeler le client " + std::to_string(i)}});
    if (i % 5 == 0) desktop->call("POST", path + "/status", Json{{"status", "IN_PROGRESS"}});
    if (i % 7 == 0) desktop->call("POST", path + "/payments", Json{{"amount", 1000}, {"method", "CASH"}});
    if (i % 45 == 0) desktop->call("DELETE", path);
  }
  Json state;
  ASSERT_TRUE(pushedAll(*desktop, state)) << state.dump();
  // A change right after the service took the version before it, in the
  // same second (the desktop's times are to the second), must win too.
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/api/repairs/" + ids[1 + i];
    desktop->call("POST", path + "/payments", Json{{"amount", 200}, {"method", "CASH"}});
    ASSERT_TRUE(pushedAll(*desktop, state)) << state.dump();
    desktop->call("PATCH", path, Json{{"notes", "Versement reçu " + std::to_string(i)}});
    ASSERT_TRUE(pushedAll(*desktop, state)) << state.dump();
  }

  const HeldRecords mine = desktopRecords(db);
  ASSERT_EQ(mine.size(), 451u);
  expectSame(mine, serviceRecords(conninfo(), shopId), "in the service's database");
  expectSame(mine, exported(*cloud, token, fingerprint), "in the export");
  // The same through the desktop's own API, for every repair it shows.
  for (const std::string& id : ids) {
    const HeldRecord& held = mine.at("repair:" + id);
    if (held.deleted) continue;
    const Json view = desktop->call("GET", "/api/repairs/" + id);
    // An empty text, left out of the record, is null in the view.
    auto member = [](const Json& j, const char* field) {
      return !j.contains(field) || j[field] == "" ? Json(nullptr) : j[field];
    };
    for (const char* field : {"reference", "status", "deviceModel", "issue", "price", "amountPaid", "notes",
                              "payments", "history", "costs"})
      EXPECT_EQ(member(view, field), member(held.data, field)) << id << " " << field;
  }

  // Both restarted: nothing lost, nothing left to send, and the next change
  // goes through.
  EXPECT_EQ(desktop->stop(), 0) << desktop->process().err();
  EXPECT_EQ(cloud->stop(), 0) << cloud->process().err();
  cloud = std::make_unique<CloudProgram>(conninfo(), EnvChanges{}, listen);
  ASSERT_TRUE(cloud->started()) << cloud->process().err();
  desktop = std::make_unique<DesktopProgram>(data, home, cloud->url(), token);
  ASSERT_TRUE(desktop->started()) << desktop->process().err();
  EXPECT_EQ(desktopRecords(db), mine);
  expectSame(mine, serviceRecords(conninfo(), shopId), "after the restarts");
  desktop->call("POST", "/api/repairs/" + ids[2] + "/status", Json{{"status", "COMPLETED"}});
  ASSERT_TRUE(pushedAll(*desktop, state)) << state.dump();
  const HeldRecords after = desktopRecords(db);
  EXPECT_EQ(after.at("repair:" + ids[2]).data.value("status", ""), "COMPLETED");
  expectSame(after, exported(*cloud, token, fingerprint), "after a change past the restarts");

  EXPECT_EQ(desktop->stop(), 0);
  EXPECT_EQ(cloud->stop(), 0);
  for (testing::BackgroundProcess* p : {&cloud->process(), &desktop->process()}) {
    EXPECT_EQ(p->out().find(token), std::string::npos);
    EXPECT_EQ(p->err().find(token), std::string::npos);
  }
}

// Nothing an instance needs lives in another's memory: every request may
// go to either.
TEST_F(ProgramEndToEnd, TwoInstancesOnOneDatabaseAnswerInTurn) {
  CloudProgram a(conninfo()), b(conninfo());
  ASSERT_TRUE(a.started()) << a.process().err();
  ASSERT_TRUE(b.started()) << b.process().err();
  const CloudProgram* both[] = {&a, &b};
  const std::string fingerprint = "fp-two-instances";
  // Paired on one, pushed to both in turn.
  const auto [shopId, token] = pairedShop(a, "two@example.dz", fingerprint);
  ASSERT_FALSE(token.empty());
  auto item = [](int i, const std::string& at, const std::string& note) {
    char id[25];
    std::snprintf(id, sizeof id, "%024x", i);
    return Json{{"kind", "repair"}, {"localId", id}, {"at", at},
                {"data", {{"id", id}, {"notes", note}, {"status", "DEPOSITED"}, {"updatedAt", at}}}};
  };
  auto push = [&](const CloudProgram& cloud, Json items) {
    return cloud.post("/api/software/sync", Json{{"appVersion", "1.0.0"}, {"deviceName", "COMPTOIR"},
                                                 {"fingerprint", fingerprint}, {"items", std::move(items)},
                                                 {"os", "Windows"}, {"token", token}});
  };
  for (int round = 0; round < 6; ++round) {
    Json items = Json::array();
    for (int i = 0; i < 100; ++i)
      items.push_back(item(i, "2025-03-0" + std::to_string(1 + round) + "T10:00:00Z", "round " + std::to_string(round)));
    const Reply r = push(*both[round % 2], items);
    EXPECT_EQ(r.body, "{\"ok\":true,\"accepted\":100,\"rejected\":0,\"error\":\"\"}\n") << round << ": " << r;
    // The other instance sees the round just pushed, and takes the old
    // round as not newer.
    if (round > 0) {
      Json old = Json::array({item(0, "2025-03-01T10:00:00Z", "round 0")});
      EXPECT_EQ(push(*both[(round + 1) % 2], old).status, 200);
    }
    const HeldRecords held = serviceRecords(conninfo(), shopId);
    ASSERT_EQ(held.size(), 100u) << round;
    EXPECT_EQ(held.begin()->second.data.value("notes", ""), "round " + std::to_string(round)) << round;
  }
  // The export's pages, taken from each in turn with the other's cursor.
  for (int i = 100; i < 1100; i += 100) {
    Json items = Json::array();
    for (int k = i; k < i + 100; ++k) items.push_back(item(k, "2025-03-09T10:00:00Z", "more"));
    ASSERT_EQ(push(*both[(i / 100) % 2], items).status, 200);
  }
  std::string after;
  std::size_t total = 0;
  for (int page = 0; page < 5; ++page) {
    const Reply r = both[page % 2]->post("/api/software/export",
                                         Json{{"token", token}, {"fingerprint", fingerprint}, {"after", after}});
    const Json j = r.json();
    ASSERT_EQ(j.value("ok", false), true) << page << ": " << r;
    EXPECT_EQ(j.value("total", 0), 1100) << page;
    total += j["records"].size();
    after = j.value("next", "");
    if (after.empty()) break;
  }
  EXPECT_EQ(total, 1100u);
  EXPECT_EQ(after, "");
  // Paired again on the other: the first token is replaced on both.
  const std::string code = cloudCommand(conninfo(), {"--pairing-code", shopId}).out;
  const Reply again = b.post("/api/software/pair", Json{{"code", code.substr(0, code.size() - 1)},
                                                        {"fingerprint", "fp-new-pc"}});
  ASSERT_EQ(again.json().value("ok", false), true) << again;
  for (const CloudProgram* cloud : both)
    EXPECT_EQ(push(*cloud, Json::array()).body, "{\"ok\":false,\"error\":\"TOKEN_REPLACED\"}\n");
  // Each healthy, each ended cleanly.
  for (const CloudProgram* cloud : both) EXPECT_EQ(cloud->get("/healthz").status, 200);
  EXPECT_EQ(a.stop(), 0);
  EXPECT_EQ(b.stop(), 0);
}

}  // namespace
}  // namespace norvane::cloudtest
