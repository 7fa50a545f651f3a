// Restoring into a store: the safety archive each restore writes first, and
// one restore at a time.
#include "backup/restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "backup/archive_reader.h"
#include "domain/intake.h"
#include "domain/replace_contents.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    db = norvane::testing::openStore(data.file("norvane.db"));
    ASSERT_TRUE(db);
  }

  void addRepairs(store::Store& into, int n, const std::string& customer) {
    for (int i = 0; i < n; ++i) {
      domain::CreateRepairInput in;
      in.DeviceModel = "Galaxy A52";
      in.Issue = "Ecran";
      in.TechnicianName = "Karim";
      in.CustomerName = customer + " " + std::to_string(i);
      auto made = domain::CreateRepair(into, in);
      ASSERT_TRUE(made) << made.error().text;
    }
  }

  // The bytes of an archive of a store of its own holding n repairs.
  std::string archiveOf(int n, const std::string& customer) {
    norvane::testing::TempDir other;
    auto s = norvane::testing::openStore(other.file("norvane.db"));
    if (!s) return {};
    addRepairs(*s, n, customer);
    const std::string path = other.file("norvane-2026-01-01.nrvbak");
    EXPECT_TRUE(writeBackup(*s, path));
    s->Close();
    return norvane::testing::readFileBytes(path);
  }

  // The customers an archive of the folder holds, sorted.
  std::set<std::string> customersIn(const std::string& name) {
    auto bytes = readNamedArchive(folder(), name);
    EXPECT_TRUE(bytes) << name << ": " << bytes.error().text;
    auto bundle = bytes ? readArchive(*bytes) : std::unexpected(bytes.error());
    EXPECT_TRUE(bundle) << name << ": " << bundle.error().text;
    std::set<std::string> out;
    if (bundle)
      for (const domain::Repair& r : bundle->Repairs) out.insert(r.CustomerName);
    return out;
  }

  std::string folder() const { return (home.path() / "Sauvegardes").string(); }

  norvane::testing::TempDir data, home;
  std::shared_ptr<store::Store> db;
};

std::set<std::string> names(const std::string& prefix, int n) {
  std::set<std::string> out;
  for (int i = 0; i < n; ++i) out.insert(prefix + " " + std::to_string(i));
  return out;
}

// Each restore keeps what it replaced in a safety archive of its own name,
// which neither a second restore nor the backups of a restart (the start-up
// one, an on-demand one) replace, and which is listed and restorable like
// any archive.
TEST_F(Restore, TwoRestoresAndARestartLeaveBothSafetyArchivesWhole) {
  addRepairs(*db, 3, "Avant");
  const std::string first = archiveOf(1, "Premier"), second = archiveOf(2, "Second");

  auto one = RestoreArchive(*db, first, folder());
  ASSERT_TRUE(one) << one.error().text;
  auto two = RestoreArchive(*db, second, folder());
  ASSERT_TRUE(two) << two.error().text;
  EXPECT_EQ(two->repairs, 2);
  ASSERT_NE(one->safety, two->safety);
  for (const std::string& name : {one->safety, two->safety}) {
    const auto n = parseArchiveName(name);
    ASSERT_TRUE(n && n->safety) << name;
  }
  {
    // A restart: the daily task's start-up backup, then one on demand.
    DailyBackup task(db, [&] { return folder(); });
    ASSERT_TRUE(norvane::testing::eventually([&] { return task.runs() >= 1; }, 30s));
  }
  auto onDemand = BackupAuto(*db, folder());
  ASSERT_TRUE(onDemand) << onDemand.error().text;

  EXPECT_EQ(customersIn(one->safety), names("Avant", 3));
  EXPECT_EQ(customersIn(two->safety), names("Premier", 1));
  const auto listed = listArchives(folder());
  ASSERT_EQ(listed.size(), 4u);
  std::set<std::string> safety;
  for (const ArchiveListing& a : listed) {
    EXPECT_TRUE(a.repairs.has_value()) << a.name;
    if (a.safety) safety.insert(a.name);
    if (a.name == one->safety) {
      EXPECT_EQ(a.repairs, 3);
    }
  }
  EXPECT_EQ(safety, (std::set<std::string>{one->safety, two->safety}));
  // The newest is the on-demand backup; the first safety archive the oldest.
  EXPECT_EQ(listed.front().name, fs::path(*onDemand).filename().string());
  EXPECT_EQ(listed.back().name, one->safety);

  // Restorable like any other: the first state comes back.
  auto bytes = readNamedArchive(folder(), one->safety);
  ASSERT_TRUE(bytes) << bytes.error().text;
  auto back = RestoreArchive(*db, *bytes, folder());
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->repairs, 3);
  EXPECT_EQ(domain::StoredRepairCount(*db), 3);
  EXPECT_EQ(customersIn(two->safety), names("Premier", 1)) << "a third restore replaced the second's";
}

TEST_F(Restore, AnEmptyStoreNeedsNoSafetyArchive) {
  auto done = RestoreArchive(*db, archiveOf(2, "Nouveau"), folder());
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_TRUE(done->safety.empty());
  EXPECT_TRUE(listArchives(folder()).empty());
}

TEST(RestoreGateTest, LetsOnePassOutAtATime) {
  RestoreGate gate;
  EXPECT_FALSE(gate.held());
  {
    auto pass = gate.tryEnter();
    ASSERT_TRUE(pass);
    EXPECT_TRUE(gate.held());
    EXPECT_FALSE(gate.tryEnter()) << "a second restore while one runs";
    auto moved = std::move(*pass);
    pass.reset();
    EXPECT_TRUE(gate.held()) << "a moved pass still holds the gate";
  }
  EXPECT_FALSE(gate.held());
  EXPECT_TRUE(gate.tryEnter()) << "free again once the pass is gone";
}

}  // namespace
}  // namespace norvane::backup
