// The program itself, started headless as tests and servers start it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "store/machine_key.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cond();
}

TEST(Headless, OpensTheMachineBoundDatabaseAndStopsOnRequest) {
  TempDir pd, home;
  const std::string db = pd.file("Norvane Software/norvane.db");
  for (int sig : {SIGTERM, SIGINT}) {
    testing::BackgroundProcess p({testing::builtProgram("norvane")},
                                 {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()},
                                  {"HOME", home.path().string()}});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(db + "-wal"); }, 20s)) << p.err();
    EXPECT_EQ(p.stop(sig, 20s), 0) << p.err();
  }
  // Closed cleanly: the log was folded back into the database.
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
  auto r = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey",
                                store::DBKey(store::MachineFingerprint()), db,
                                "SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[\"kv\"]\n[\"outbox\"]\n[\"repairs\"]\n[\"seq\"]\n[\"settings\"]\n");
}

TEST(Headless, ADatabaseFromAnotherMachineStopsTheStart) {
  TempDir pd, home;
  std::filesystem::create_directories(pd.file("Norvane Software"));
  const std::string db = pd.file("Norvane Software/norvane.db");
  {
    sqlite3* other = testing::openEncrypted(db, testing::kOtherKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_NE(other, nullptr);
    sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  const std::string before = testing::readFileBytes(db);
  auto r = testing::runProcess({testing::builtProgram("norvane")},
                               {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()},
                                {"HOME", home.path().string()}});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err, "Impossible de démarrer Norvane Software.\n\nfile is not a database\n");
  EXPECT_EQ(testing::readFileBytes(db), before);
}

}  // namespace
}  // namespace norvane
