// A shop brought back on a new PC from its cloud account, with the real
// programs: a first desktop program pushes the shop to norvane-cloud on a
// real PostgreSQL, then a second one, on an empty data folder, recovers it
// with a fresh pairing code (POST /api/cloud/recover, or the command line's
// --restore-from-cloud) and must answer every repair's view exactly as the
// first does. A recovery whose line is cut mid-way leaves the new store as
// it was, and a second try completes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cloud/cut_forwarder.h"
#include "cloud/program_harness.h"
#include "store/machine_key.h"
#include "support/postgres.h"

namespace norvane::cloudtest {
namespace {

// j's member key, null when j is no object (a call that failed) or lacks it.
Json at(const Json& j, const char* key) { return j.is_object() && j.contains(key) ? j[key] : Json(); }

// The service's export page (cloud/service.h): a shop of more records
// comes back in several.
constexpr int kExportPage = 500;

class ProgramRecovery : public testing::PostgresTest {
 protected:
  // A shop whose first PC pushes to cloud with the token its pairing gave
  // (the way every release before pairing from the settings worked).
  std::string pairFirstPC(const CloudProgram& cloud, const std::string& email) {
    const PairingSetup setup = makeShop(conninfo(), email, "Atelier Kouba");
    shopId_ = setup.shopId;
    usedCode_ = setup.code;
    const Reply paired = cloud.post("/api/software/pair", Json{{"code", setup.code},
                                                               {"fingerprint", store::MachineFingerprint()},
                                                               {"deviceName", "COMPTOIR"},
                                                               {"os", "Windows 11 Pro"},
                                                               {"appVersion", "1.0.0"}});
    EXPECT_EQ(at(paired.json(), "ok"), true) << paired;
    return paired.json().is_object() ? paired.json().value("token", "") : "";
  }
  std::string newCode() {
    auto r = cloudCommand(conninfo(), {"--pairing-code", shopId_});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out.empty() ? std::string() : r.out.substr(0, r.out.size() - 1);
  }
  // The records the service holds for the shop, deleted ones and the settings included.
  int serviceRecords() { return std::stoi("0" + sql("SELECT count(*) FROM records WHERE shop_id = '" + shopId_ + "'").one()); }

  std::string shopId_;
  std::string usedCode_;  // the one the first PC paired with
};

// n repairs taken in on program, with the life a shop gives them: notes,
// status changes, payments, costs; every deleteEvery-th deleted (0: none).
// Their ids.
std::vector<std::string> takeIn(DesktopProgram& program, int n, int deleteEvery = 0) {
  std::vector<std::string> ids;
  program.call("PATCH", "/api/store/profile", Json{{"storeName", "Atelier Kouba"}, {"city", "Alger"}});
  for (int i = 0; i < n; ++i) {
    Json in = {{"deviceModel", "Galaxy A" + std::to_string(10 + i % 60)},
               {"issue", i % 2 ? "Écran cassé" : "Batterie"},
               {"technicianName", i % 3 ? "Karim" : "Nadia"},
               {"customerName", "Client " + std::to_string(i)},
               {"customerPhone", "0551" + std::to_string(100000 + i)}};
    if (i % 4) in["price"] = 1500 + 100 * i;
    const Json created = program.call("POST", "/api/repairs", in, 201);
    if (!created.contains("id")) return ids;
    const std::string id = created["id"], path = "/api/repairs/" + id;
    ids.push_back(id);
    if (i % 3 == 0) program.call("PATCH", path, Json{{"notes", "Rappeler le client " + std::to_string(i)}});
    if (i % 5 == 0) program.call("POST", path + "/status", Json{{"status", "IN_PROGRESS"}});
    if (i % 7 == 0) program.call("POST", path + "/payments", Json{{"amount", 1000}, {"method", "CASH"}});
    if (i % 11 == 0) program.call("POST", path + "/costs", Json{{"type", "PART"}, {"label", "Écran"}, {"amount", 2500}});
    if (deleteEvery && i % deleteEvery == deleteEvery - 1) program.call("DELETE", path);
  }
  return ids;
}

// Waits until the program's worker has had everything accepted.
bool pushedAll(DesktopProgram& program) {
  Json state;
  const bool done = testing::eventually(
      [&] {
        state = program.syncState();
        return at(state, "pending") == 0 && state.value("error", "") == "";
      },
      120s);
  EXPECT_TRUE(done) << state.dump();
  return done;
}

// The recovery's state once it is no longer running.
Json recoveryEnd(DesktopProgram& program) {
  Json state;
  testing::eventually(
      [&] {
        state = program.call("GET", "/api/cloud/recover");
        return at(state, "state") != "running";
      },
      120s);
  return state;
}

// Every id the repair list gives, page after page, in order.
std::vector<std::string> listed(DesktopProgram& program) {
  std::vector<std::string> ids;
  for (int page = 1; page < 100; ++page) {
    const Json list = program.call("GET", "/api/repairs?period=all&pageSize=500&page=" + std::to_string(page));
    if (!at(list, "items").is_array() || list["items"].empty()) break;
    for (const Json& item : list["items"]) ids.push_back(item.value("id", ""));
    if (Json(ids.size()) >= at(list, "total")) break;
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Each repair's view, the same from both programs; and the same list.
void expectSameShop(DesktopProgram& first, DesktopProgram& second, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const Json mine = first.call("GET", "/api/repairs/" + id);
    ASSERT_TRUE(mine.is_object()) << id;
    ASSERT_EQ(second.call("GET", "/api/repairs/" + id), mine) << id;
    EXPECT_TRUE(std::regex_match(mine.value("trackingCode", ""), std::regex("[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{21}")))
        << id << " " << mine.value("trackingCode", "");
  }
  EXPECT_EQ(listed(second), listed(first));
}

TEST_F(ProgramRecovery, AShopOfMoreThan1500RepairsComesBackWholeOnAnEmptyPC) {
  CloudProgram cloud(conninfo());
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  const std::string token = pairFirstPC(cloud, "kouba@example.dz");
  ASSERT_FALSE(token.empty());
  testing::TempDir data1, home1, data2, home2;
  DesktopProgram first(data1, home1, cloud.url(), token);
  ASSERT_TRUE(first.started()) << first.process().err();
  const std::vector<std::string> ids = takeIn(first, 1520);
  ASSERT_EQ(ids.size(), 1520u);
  ASSERT_TRUE(pushedAll(first));
  const int records = serviceRecords();
  ASSERT_EQ(records, 1521);  // and the settings

  DesktopProgram second(data2, home2, "", "");
  ASSERT_TRUE(second.started()) << second.process().err();
  EXPECT_EQ(at(second.call("GET", "/api/repairs?period=all"), "total"), 0);
  EXPECT_EQ(second.call("POST", "/api/cloud/recover", Json{{"address", cloud.url()}, {"code", newCode()}}, 202),
            (Json{{"ok", true}}));
  const Json end = recoveryEnd(second);
  ASSERT_EQ(at(end, "state"), Json("done")) << end.dump();
  EXPECT_EQ(at(end, "received"), records) << end.dump();
  EXPECT_EQ(at(end, "total"), records) << end.dump();
  EXPECT_EQ(at(end, "repairs"), 1520) << end.dump();
  EXPECT_EQ(at(end, "error"), Json("")) << end.dump();
  expectSameShop(first, second, ids);

  // Connected to the account as a pairing from the settings leaves it, the first run over.
  const Json account = second.call("GET", "/api/cloud");
  EXPECT_EQ(at(account, "connected"), true) << account.dump();
  EXPECT_EQ(at(account, "address"), cloud.url()) << account.dump();
  EXPECT_EQ(at(account, "shop"), Json("Atelier Kouba")) << account.dump();
  EXPECT_EQ(at(second.call("GET", "/api/status"), "guideSeen"), true);
  // Its token is the shop's now: the first PC's next push is refused.
  first.call("PATCH", "/api/repairs/" + ids[0], Json{{"notes", "Après la récupération"}});
  Json state;
  EXPECT_TRUE(testing::eventually(
      [&] {
        state = first.syncState();
        return at(state, "error") == "TOKEN_REPLACED";
      },
      60s))
      << state.dump();
  // The token is never written out.
  for (testing::BackgroundProcess* p : {&first.process(), &second.process(), &cloud.process()}) {
    EXPECT_EQ(p->out().find(token), std::string::npos);
    EXPECT_EQ(p->err().find(token), std::string::npos);
  }
}

TEST_F(ProgramRecovery, ARecoveryCutMidwayLeavesTheStoreEmptyAndASecondTryCompletes) {
  const int port = freePort();
  ASSERT_GT(port, 0);
  // Between the new PC and the service: passes the pairing and the first
  // page of the export, then holds the request for the second.
  CutForwarder line(port, "POST /api/software/export ", 2);
  ASSERT_GT(line.port(), 0);
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const EnvChanges hosts{{"NORVANE_CLOUD_HOSTS", self + ",localhost:" + std::to_string(port) + ",127.0.0.1:" +
                                                     std::to_string(line.port())}};
  const std::vector<std::string> listen{"--listen", self};
  auto cloud = std::make_unique<CloudProgram>(conninfo(), hosts, listen);
  ASSERT_TRUE(cloud->started()) << cloud->process().err();
  const std::string token = pairFirstPC(*cloud, "cut@example.dz");
  ASSERT_FALSE(token.empty());
  testing::TempDir data1, home1, data2, home2;
  DesktopProgram first(data1, home1, cloud->url(), token);
  ASSERT_TRUE(first.started()) << first.process().err();
  const std::vector<std::string> ids = takeIn(first, kExportPage + 150, 40);
  ASSERT_TRUE(pushedAll(first));
  const int records = serviceRecords();
  ASSERT_GT(records, kExportPage);

  DesktopProgram second(data2, home2, "", "");
  ASSERT_TRUE(second.started()) << second.process().err();
  EXPECT_EQ(second.call("POST", "/api/cloud/recover", Json{{"address", line.url()}, {"code", newCode()}}, 202),
            (Json{{"ok", true}}));
  ASSERT_TRUE(line.waitCut(60s)) << second.call("GET", "/api/cloud/recover").dump();
  // One page in, nothing written yet; then the service dies and the line goes.
  Json halfway;
  EXPECT_TRUE(testing::eventually(
      [&] {
        halfway = second.call("GET", "/api/cloud/recover");
        return at(halfway, "received") == kExportPage && at(halfway, "total") == records;
      },
      30s))
      << halfway.dump();
  EXPECT_EQ(at(halfway, "state"), Json("running")) << halfway.dump();
  EXPECT_EQ(at(second.call("GET", "/api/repairs?period=all"), "total"), 0);
  EXPECT_EQ(at(second.call("POST", "/api/cloud/recover", Json{{"address", line.url()}, {"code", newCode()}}, 409),
               "message"),
            Json("RESTORE_RUNNING"));
  cloud->stop(SIGKILL);
  line.close();
  const Json failed = recoveryEnd(second);
  EXPECT_EQ(at(failed, "state"), Json("failed")) << failed.dump();
  EXPECT_NE(at(failed, "error"), Json("")) << failed.dump();
  // The store as it was: empty, not connected, the first run still to do.
  EXPECT_EQ(at(second.call("GET", "/api/repairs?period=all"), "total"), 0);
  EXPECT_EQ(at(second.call("GET", "/api/cloud"), "connected"), false);
  EXPECT_EQ(at(second.call("GET", "/api/status"), "guideSeen"), false);

  // The service back on the same port and database; a new code, a new try.
  cloud = std::make_unique<CloudProgram>(conninfo(), hosts, listen);
  ASSERT_TRUE(cloud->started()) << cloud->process().err();
  EXPECT_EQ(second.call("POST", "/api/cloud/recover", Json{{"address", cloud->url()}, {"code", newCode()}}, 202),
            (Json{{"ok", true}}));
  const Json end = recoveryEnd(second);
  ASSERT_EQ(at(end, "state"), Json("done")) << end.dump();
  EXPECT_EQ(at(end, "received"), records) << end.dump();
  expectSameShop(first, second, ids);
  EXPECT_EQ(at(second.call("GET", "/api/cloud"), "address"), cloud->url());
}

// The command line, on an empty data folder, as on a new PC before the
// program was ever opened.
TEST_F(ProgramRecovery, TheCommandLineRestoresFromTheCloudOrSaysWhyNot) {
  CloudProgram cloud(conninfo());
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  const std::string token = pairFirstPC(cloud, "ligne@example.dz");
  testing::TempDir data1, home1, data2, home2;
  std::vector<std::string> ids;
  {
    DesktopProgram first(data1, home1, cloud.url(), token);
    ASSERT_TRUE(first.started()) << first.process().err();
    ids = takeIn(first, 30);
    ASSERT_TRUE(pushedAll(first));
  }
  const EnvChanges env{{"NORVANE_HEADLESS", "1"}, {"ProgramData", data2.path().string()},
                       {"HOME", home2.path().string()}, {"XDG_RUNTIME_DIR", home2.path().string()},
                       {"NORVANE_SERVER", ""}, {"NORVANE_TOKEN", ""}};
  auto restore = [&](const std::string& address, const std::string& code) {
    return testing::runProcess({testing::builtProgram("norvane"), "--restore-from-cloud", address, code}, env);
  };
  const std::string db = data2.file("Norvane Software/norvane.db");
  auto noRepairs = [&] {
    if (!std::filesystem::exists(db)) return true;
    auto r = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey",
                                  store::DBKey(store::MachineFingerprint()), db, "SELECT count(*) FROM repairs"});
    return r.exitCode == 0 && r.out == "[0]\n";
  };

  // Refused before any request, so the code stays good for the last try.
  const std::string code = newCode();
  const struct {
    const char* what;
    std::string address, code;
  } refused[] = {
      {"a code never given", cloud.url(), "ABCD2345"},
      {"a code used already", cloud.url(), usedCode_},
      {"a code of the wrong form", cloud.url(), "12"},
      {"not http", "ftp://x", code},
      {"clear text to another computer", "http://example.com", code},
      {"no service there", "http://127.0.0.1:" + std::to_string(freePort()), code},
  };
  for (const auto& k : refused) {
    const auto r = restore(k.address, k.code);
    EXPECT_EQ(r.exitCode, 1) << k.what << ": " << r.out << r.err;
    EXPECT_EQ(r.out.find("restored"), std::string::npos) << k.what << ": " << r.out;
    EXPECT_FALSE(r.out.empty() && r.err.empty()) << k.what << ": no reason given";
    EXPECT_TRUE(noRepairs()) << k.what;
  }

  const auto done = restore(cloud.url(), code);
  ASSERT_EQ(done.exitCode, 0) << done.out << done.err;
  EXPECT_EQ(done.out, "restored 30 repairs from " + cloud.url() + "\n");
  // The program started on it answers as the first PC did.
  DesktopProgram first(data1, home1, "", "");
  DesktopProgram second(data2, home2, "", "");
  ASSERT_TRUE(first.started()) << first.process().err();
  ASSERT_TRUE(second.started()) << second.process().err();
  expectSameShop(first, second, ids);
  EXPECT_EQ(at(second.call("GET", "/api/cloud"), "connected"), true);
}

}  // namespace
}  // namespace norvane::cloudtest
