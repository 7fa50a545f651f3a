// "norvane --restore FILE", run as a shop owner on a new PC would run it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "backup/backup.h"
#include "domain/intake.h"
#include "store/machine_key.h"
#include "domain/replace_contents.h"
#include "domain/settings.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// An archive of `n` repairs, as another copy of the program wrote it.
std::string archiveOf(const TempDir& dir, int n, const std::string& name) {
  // Failures are reported through an empty path and EXPECT, because gtest's ASSERT macros need a
  // function that returns void.
  auto s = testing::openStore(dir.file(name + ".db"));
  if (!s) return {};
  std::vector<domain::Repair> repairs;
  for (int i = 1; i <= n; ++i) {
    domain::Repair r;
    char ref[32];
    // The number is padded to at least four digits and never cut: 7 gives REP-0007 and 50000 gives
    // REP-50000.
    std::snprintf(ref, sizeof ref, "REP-%04d", i);
    r.ID = "id-" + std::to_string(i);
    r.Reference = ref;
    r.CustomerName = "Client " + std::to_string(i);
    r.DeviceModel = "Redmi Note 9";
    r.Issue = "Batterie";
    r.Status = "DEPOSITED";
    r.PaymentStatus = "UNPAID";
    r.CreatedAt = r.UpdatedAt = r.StatusChangedAt = "2026-12-01T10:00:00Z";
    repairs.push_back(std::move(r));
  }
  EXPECT_TRUE(domain::ReplaceContents(*s, domain::Settings{}, repairs));
  const std::string path = dir.file(name + ".nrvbak");
  EXPECT_TRUE(backup::writeBackup(*s, path));
  return path;
}

// One imaginary PC: a data folder and a home of its own, both empty at first. Its environment
// keeps the program off the real user's files, and a new Shop means a PC without a database.
struct Shop {
  TempDir pd, home;
  std::string db() const { return pd.file("Norvane Software/norvane.db"); }
  testing::EnvChanges env() const {
    return {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()}, {"HOME", home.path().string()},
            {"XDG_RUNTIME_DIR", home.path().string()}};
  }
  testing::ProcessResult restore(const std::string& file) const {
    return testing::runProcess({testing::builtProgram("norvane"), "--restore", file}, env());
  }
  // count(*) of the repairs, read with this machine's key.
  std::string repairs() const {
    auto r = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey",
                                  store::DBKey(store::MachineFingerprint()), db(), "SELECT count(*) FROM repairs"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

TEST(RestoreCommand, RestoresIntoANewFolderAndPrintsOneLine) {
  TempDir work;
  const std::string archive = archiveOf(work, 3, "other-pc");
  Shop shop;
  auto r = shop.restore(archive);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The exact match also shows that no line about a moved database appears when there was none to
  // move.
  EXPECT_EQ(r.out, "restored 3 repairs from " + archive + "\n");
  EXPECT_EQ(shop.repairs(), "[3]\n");
}

TEST(RestoreCommand, RefusesWhatIsNotAnArchiveAndTouchesNothing) {
  TempDir work;
  testing::writeFileBytes(work.file("notes.nrvbak"), "Liste des clients\n");
  std::string damaged = testing::readFileBytes(archiveOf(work, 3, "other-pc"));
  // Flips a single bit in the middle, leaving the length and the rest of the bytes as they were.
  damaged[damaged.size() / 2] ^= 1;
  testing::writeFileBytes(work.file("damaged.nrvbak"), damaged);
  const std::string kUsage = "usage: norvane [--restore FILE | --restore-from-cloud ADDRESS CODE]";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::string err;
  };
  // Exit code 1 is for a file that cannot be restored, 2 for a command line that cannot be
  // understood. The unknown option comes with a file argument, so it is the option's name that
  // gets it refused.
  const Case cases[] = {
      {"a missing file", {"--restore", work.file("missing.nrvbak")}, 1, "cannot restore " + work.file("missing.nrvbak")},
      {"a text file", {"--restore", work.file("notes.nrvbak")}, 1, "not a valid backup archive"},
      {"a damaged archive", {"--restore", work.file("damaged.nrvbak")}, 1, "not a valid backup archive"},
      {"no file", {"--restore"}, 2, kUsage},
      {"an unknown option", {"--restaure", work.file("damaged.nrvbak")}, 2, kUsage},
      {"a recovery without its code", {"--restore-from-cloud", "https://cloud.example.dz"}, 2, kUsage},
  };
  for (const Case& c : cases) {
    // A fresh Shop per case, so a database found afterwards can only come from that case.
    Shop shop;
    std::vector<std::string> argv = {testing::builtProgram("norvane")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = testing::runProcess(argv, shop.env());
    EXPECT_EQ(r.exitCode, c.exit) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(shop.db())) << c.name;
  }
}

TEST(RestoreCommand, MovesADatabaseThisPcCannotReadAsideWhole) {
  TempDir work;
  const std::string archive = archiveOf(work, 2, "backup");
  Shop shop;
  fs::create_directories(fs::path(shop.db()).parent_path());
  {
    sqlite3* other = testing::openEncrypted(shop.db(), testing::kOtherKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_NE(other, nullptr);
    // The row gives the unreadable database contents worth keeping; the bytes are compared once it
    // has been moved.
    sqlite3_exec(other, "CREATE TABLE t(x); INSERT INTO t VALUES('old')", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  const std::string before = testing::readFileBytes(shop.db());
  auto r = shop.restore(archive);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string moved = "the database this computer cannot read was moved to ";
  // rfind with position 0 looks only at the start of the text, so this tests for a prefix.
  ASSERT_EQ(r.out.rfind(moved, 0), 0u) << r.out;
  // The folder is what lies between the prefix and the end of the first line: the prefix has 52
  // characters, so a newline at position 90 leaves a path of 38.
  const std::string folder = r.out.substr(moved.size(), r.out.find('\n') - moved.size());
  // The new folder sits next to the database, inside the same data folder.
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(shop.db()).parent_path());
  EXPECT_EQ(testing::readFileBytes(folder + "/norvane.db"), before);
  EXPECT_EQ(shop.repairs(), "[2]\n");
}

// One transaction: killed at any moment, the store holds the old repairs or
// the restored ones, never some of each.
TEST(RestoreCommand, AKilledRestoreLeavesTheOldStateOrTheNewOne) {
  TempDir work;
  const std::string small = archiveOf(work, 2, "small");
  // The two sizes must differ, since the count alone tells the old state from the new. The large
  // one keeps the transaction open long enough to be caught midway.
  const std::string big = archiveOf(work, 50000, "big");
  Shop shop;
  ASSERT_EQ(shop.restore(small).exitCode, 0);
  ASSERT_EQ(shop.repairs(), "[2]\n");

  testing::BackgroundProcess p({testing::builtProgram("norvane"), "--restore", big}, shop.env());
  // The transaction is under way once its pages pour into the log.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // The log may not exist yet when it is measured; the error code turns that into another round
  // instead of an exception.
  std::error_code ec;
  while (p.running() && std::chrono::steady_clock::now() < deadline) {
    const auto size = fs::file_size(shop.db() + "-wal", ec);
    // 8u << 20 is 8 MiB, or 8,388,608 bytes.
    if (!ec && size > (8u << 20)) break;
    std::this_thread::sleep_for(1ms);
  }
  // If the restore had already ended, the kill would interrupt nothing and the check below would
  // prove little.
  EXPECT_TRUE(p.running()) << "the restore ended before its log grew: " << p.err();
  p.stop(SIGKILL, 30s);
  // Opening the database makes SQLite recover from the log, where the frames of a transaction that
  // never committed are ignored. The count is therefore what the next start would find.
  const std::string after = shop.repairs();
  EXPECT_TRUE(after == "[2]\n" || after == "[50000]\n") << after;
}

}  // namespace
}  // namespace norvane
