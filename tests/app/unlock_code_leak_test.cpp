// The customer's unlock code never leaves the encrypted database: the real
// program, started headless with a fake cloud, takes two devices in with
// known codes; the outbox rows, a backup archive, every request the cloud
// received and the program's outputs are searched for them, and once one
// device is picked up and the other deleted, neither code is in any row
// of the database nor in any deciphered block of its file. While the
// program runs, the code is gone from the deciphered -wal and database file
// as soon as the pickup or the deletion is answered.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "store/machine_key.h"
#include "support/archive_readers.h"
#include "support/db_helpers.h"
#include "support/fake_cloud.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Distinct from anything else a record holds, so a find means a leak.
const std::string kCodeA = "Zq7-unlock-4471";
const std::string kCodeB = "3-5-7-9-1";  // a pattern, as the grid gives it

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Program {
 public:
  Program(const testing::TempDir& pd, const testing::TempDir& home, const std::string& cloud)
      : p_({testing::builtProgram("norvane")}, {{"NORVANE_HEADLESS", "1"},
                                                 {"ProgramData", pd.path().string()},
                                                 {"HOME", home.path().string()},
                                                 {"NORVANE_SERVER", cloud},
                                                 {"NORVANE_TOKEN", "leak-test-token"}}) {
    if (!testing::eventually([&] { return holds(p_.out(), "\n"); }, 20s)) return;
    std::smatch m;
    const std::string line = p_.out();
    if (!std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]+))"))) return;
    port_ = std::stoi(m[1]);
    token_ = m[2];
  }
  bool started() const { return port_ > 0; }
  testing::BackgroundProcess& process() { return p_; }

  Json call(const std::string& method, const std::string& path, const Json& body = nullptr, int want = 200) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers.emplace("X-Session", token_);
    req.body = body.is_null() ? "" : body.dump();
    req.headers.emplace("Content-Type", "application/json");
    req.headers.emplace("Content-Length", std::to_string(req.body.size()));
    auto res = client.send(req);
    EXPECT_TRUE(res) << method << " " << path;
    if (!res) return nullptr;
    EXPECT_EQ(res->status, want) << method << " " << path << " " << res->body;
    return Json::parse(res->body, nullptr, false);
  }

 private:
  testing::BackgroundProcess p_;
  int port_ = 0;
  std::string token_;
};

testing::ProcessResult dbtool(const std::string& db, const std::string& key, const std::string& sql) {
  return testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey", key, db, sql});
}

TEST(UnlockCodeLeak, OnlyTheEncryptedDatabaseEverHoldsItAndOnlyUntilPickup) {
  testing::TempDir pd, home;
  testing::FakeCloud cloud;
  // Refused at first, so the rows stay in the outbox to be looked at.
  cloud.answer({testing::CloudAnswer::Reply, 200, R"({"ok":false,"error":"HELD"})"});
  const std::string db = pd.file("Norvane Software/norvane.db");
  const std::string key = store::DBKey(store::MachineFingerprint());

  Program program(pd, home, cloud.url());
  ASSERT_TRUE(program.started()) << program.process().err();
  const Json base = {{"deviceModel", "Galaxy A52"}, {"issue", "Écran"}, {"technicianName", "Karim"},
                     {"customerPhone", "0551234567"}};
  Json a = base, b = base;
  a.update({{"imei", "356938035643809"}, {"condition", {"SCREEN_SCRATCHED"}}, {"unlockCode", kCodeA}});
  b.update({{"imei", "SN-B-2210"}, {"unlockCode", kCodeB}});
  const Json repairA = program.call("POST", "/api/repairs", a, 201);
  const Json repairB = program.call("POST", "/api/repairs", b, 201);
  const std::string idA = repairA.value("id", ""), idB = repairB.value("id", "");
  ASSERT_FALSE(idA.empty());
  ASSERT_FALSE(idB.empty());

  // The cloud was offered both records.
  auto cloudSaw = [&](const std::vector<std::string>& parts) {
    for (const auto& r : cloud.requests()) {
      bool all = true;
      for (const auto& p : parts) all = all && holds(r.body, p);
      if (all) return true;
    }
    return false;
  };
  ASSERT_TRUE(testing::eventually([&] { return cloudSaw({idA, idB}); }, 20s)) << cloud.count() << " requests";

  // The stored rows: the codes only in their own table.
  auto codes = dbtool(db, key, "SELECT code FROM unlock_codes ORDER BY code");
  ASSERT_EQ(codes.exitCode, 0) << codes.err;
  EXPECT_EQ(codes.out, Json::array({kCodeB}).dump() + "\n" + Json::array({kCodeA}).dump() + "\n");
  auto outbox = dbtool(db, key, "SELECT payload FROM outbox");
  ASSERT_EQ(outbox.exitCode, 0) << outbox.err;
  EXPECT_TRUE(holds(outbox.out, idA) && holds(outbox.out, "356938035643809")) << outbox.out;
  auto rows = dbtool(db, key, "SELECT data FROM repairs");
  ASSERT_EQ(rows.exitCode, 0) << rows.err;
  EXPECT_TRUE(holds(rows.out, "SN-B-2210"));

  // The one answer that carries it, and the list that does not.
  EXPECT_EQ(program.call("GET", "/api/repairs/" + idA).value("unlockCode", ""), kCodeA);
  const std::string listed = program.call("GET", "/api/repairs?period=all&pageSize=200").dump();
  EXPECT_TRUE(holds(listed, idA));

  // A backup archive, entry by entry as another ZIP reader sees it.
  const Json written = program.call("POST", "/api/backup/now");
  const std::string archive = written.value("path", "");
  ASSERT_TRUE(std::filesystem::exists(archive)) << written.dump();
  const auto zip = archivetest::pythonZipInfo(archive);
  ASSERT_EQ(zip["entries"].size(), 2u);
  const std::string data = zip["entries"][1].value("text", "");
  EXPECT_TRUE(holds(data, "356938035643809")) << "the archive carries the device";

  // Handed back and deleted; the cloud then takes what it is sent.
  cloud.answer({testing::CloudAnswer::Reply, 200, R"({"ok":true,"accepted":2})"});
  EXPECT_EQ(program.call("POST", "/api/repairs/" + idA + "/status", {{"status", "PICKED_UP"}}).value("status", ""),
            "PICKED_UP");
  program.call("DELETE", "/api/repairs/" + idB);
  EXPECT_FALSE(program.call("GET", "/api/repairs/" + idA).contains("unlockCode"));
  ASSERT_TRUE(testing::eventually([&] { return cloudSaw({idA, "PICKED_UP"}) && cloudSaw({idB, "\"deleted\":true"}); }, 20s));
  ASSERT_TRUE(testing::eventually([&] { return dbtool(db, key, "SELECT count(*) FROM outbox").out == "[0]\n"; }, 20s));

  const std::string out = program.process().out(), err = program.process().err();
  ASSERT_EQ(program.process().stop(SIGTERM, 20s), 0) << err;

  std::vector<std::pair<std::string, std::string>> places = {
      {"the archive's entries", zip.dump()},
      {"the archive's bytes", testing::readFileBytes(archive)},
      {"the outbox while it held both", outbox.out},
      {"the repair rows", rows.out},
      {"the list", listed},
      {"standard output", out + program.process().out()},
      {"standard error", err + program.process().err()},
  };
  for (const auto& r : cloud.requests()) places.emplace_back("a cloud request", r.path + " " + r.body);

  // Closed cleanly: the log is folded back into the file, which is all
  // there is to read.
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
  for (const char* table : {"unlock_codes", "repairs", "outbox", "kv", "settings", "seq"}) {
    auto all = dbtool(db, key, std::string("SELECT * FROM ") + table);
    ASSERT_EQ(all.exitCode, 0) << table << ": " << all.err;
    places.emplace_back(std::string("the rows of ") + table + " after pickup", all.out);
  }
  EXPECT_EQ(dbtool(db, key, "SELECT count(*) FROM unlock_codes").out, "[0]\n");
  const std::string file = testing::decipheredFile(db, key);
  ASSERT_EQ(file.substr(0, 16), std::string("SQLite format 3\0", 16)) << "deciphered with the right key";
  EXPECT_TRUE(holds(file, "356938035643809")) << "the repair is still there";
  places.emplace_back("the deciphered database file", file);

  for (const auto& [where, text] : places)
    for (const std::string& code : {kCodeA, kCodeB}) EXPECT_FALSE(holds(text, code)) << code << " in " << where;
}

TEST(UnlockCodeLeak, GoneFromTheLogAndTheFileAsSoonAsThePickupOrDeletionIsAnswered) {
  testing::TempDir pd, home;
  testing::FakeCloud cloud;
  cloud.answer({testing::CloudAnswer::Reply, 200, R"({"ok":true,"accepted":1})"});
  const std::string db = pd.file("Norvane Software/norvane.db");
  const std::string key = store::DBKey(store::MachineFingerprint());
  Program program(pd, home, cloud.url());
  ASSERT_TRUE(program.started()) << program.process().err();
  // What someone with the key would read off the disk now: the log and the file.
  auto onDisk = [&] { return testing::decipheredFile(db + "-wal", key) + testing::decipheredFile(db, key); };

  const Json base = {{"deviceModel", "Galaxy A52"}, {"issue", "Écran"}, {"technicianName", "Karim"}, {"price", 9000}};
  Json a = base, b = base;
  a["unlockCode"] = kCodeA;
  b["unlockCode"] = kCodeB;
  const std::string idA = program.call("POST", "/api/repairs", a, 201).value("id", "");
  const std::string idB = program.call("POST", "/api/repairs", b, 201).value("id", "");
  ASSERT_FALSE(idA.empty());
  ASSERT_FALSE(idB.empty());
  // A morning at the counter on both.
  for (const std::string& id : {idA, idB}) {
    program.call("POST", "/api/repairs/" + id + "/status", {{"status", "IN_PROGRESS"}});
    for (int i = 0; i < 10; ++i) program.call("POST", "/api/repairs/" + id + "/payments", {{"amount", 100}});
    program.call("POST", "/api/repairs/" + id + "/status", {{"status", "COMPLETED"}});
  }
  const std::string before = onDisk();
  ASSERT_EQ(testing::decipheredFile(db, key).substr(0, 16), std::string("SQLite format 3\0", 16)) << "deciphered with the right key";
  ASSERT_TRUE(holds(before, kCodeA) && holds(before, kCodeB)) << "the codes are kept, and the search finds them";

  program.call("POST", "/api/repairs/" + idA + "/status", {{"status", "PICKED_UP"}});
  std::string now = onDisk();
  EXPECT_FALSE(holds(now, kCodeA)) << "right after the pickup";
  EXPECT_TRUE(holds(now, kCodeB)) << "the other device is still in the shop";

  // Writes after it (the cloud taking them too) do not bring it back.
  for (int i = 0; i < 100; ++i) program.call("POST", "/api/repairs/" + idB + "/payments", {{"amount", 1}});
  EXPECT_FALSE(holds(onDisk(), kCodeA)) << "after a hundred writes";

  program.call("DELETE", "/api/repairs/" + idB);
  now = onDisk();
  EXPECT_FALSE(holds(now, kCodeB)) << "right after the deletion";
  EXPECT_FALSE(holds(now, kCodeA));
  EXPECT_TRUE(holds(now, "Galaxy A52")) << "the records are still there to read";

  EXPECT_EQ(dbtool(db, key, "SELECT count(*) FROM unlock_codes").out, "[0]\n");
  ASSERT_EQ(program.process().stop(SIGTERM, 20s), 0) << program.process().err();
}

}  // namespace
}  // namespace norvane
