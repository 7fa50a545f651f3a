// A database this PC cannot read is left exactly as it was: the main file
// and every file beside it keep their bytes, so whoever later finds the old
// key (or restores the old machine) finds every committed row.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "store/store.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "domain/open_shop.h"

namespace norvane::store {
namespace {

namespace fs = std::filesystem;
using testing::kOtherKey;
using testing::kTestKey;
using testing::TempDir;

constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};

// Every file of the database, by suffix: its size and a digest of its
// bytes (a printable stand-in for the bytes themselves).
std::map<std::string, std::pair<std::size_t, std::size_t>> filesOf(const std::string& path) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> out;
  for (const char* suffix : kCompanions) {
    if (!fs::exists(path + suffix)) continue;
    const std::string bytes = testing::readFileBytes(path + suffix);
    out[suffix] = {bytes.size(), std::hash<std::string>{}(bytes)};
  }
  return out;
}

// Copies the database's files as they stand while `db` is still open: what
// a killed program leaves behind.
void copyLive(const std::string& from, const std::string& to) {
  for (const char* suffix : kCompanions)
    if (fs::exists(from + suffix)) testing::writeFileBytes(to + suffix, testing::readFileBytes(from + suffix));
}

int count(sqlite3* db, const char* sql) {
  auto rows = testing::query(db, sql);
  return rows.empty() ? -1 : std::stoi(rows[0][0]);
}

void exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
}

// Five committed repairs that are still only in the -wal file.
void storeWithCommittedWal(const std::string& live, const std::string& copy) {
  auto s = domain::OpenShop(live, kTestKey);
  ASSERT_TRUE(s) << s.error().text;
  Store::Held held = (*s)->lock();
  for (int i = 1; i <= 5; ++i)
    exec(held.db(), "INSERT INTO repairs VALUES('r" + std::to_string(i) +
                        "','DEPOSITED','2026-12-01T10:00:00Z','2026-12-01T10:00:00Z',0,'{}')");
  copyLive(live, copy);
}

// A plain SQLite database in WAL mode whose rows are only in its -wal.
void plainWithWal(const std::string& live, const std::string& copy) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
  exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x)");
  for (int i = 0; i < 5; ++i) exec(db, "INSERT INTO t VALUES('row')");
  copyLive(live, copy);
  sqlite3_close(db);
}

// An encrypted database in rollback mode, copied in the middle of a write
// that spilled pages into the main file: the journal is hot.
void hotJournal(const std::string& live, const std::string& copy) {
  sqlite3* db = testing::openEncrypted(live, kTestKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_NE(db, nullptr);
  exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE t(x)");
  for (int i = 0; i < 5; ++i) exec(db, "INSERT INTO t VALUES('committed')");
  exec(db, "PRAGMA cache_size=2; BEGIN");
  for (int i = 0; i < 200; ++i) exec(db, "INSERT INTO t VALUES(printf('%.*c', 1000, 'x'))");
  ASSERT_TRUE(fs::exists(live + "-journal"));
  copyLive(live, copy);
  exec(db, "ROLLBACK");
  sqlite3_close(db);
}

TEST(UnreadableDatabase, FailedOpenChangesNoFileAndTheRightKeyStillFindsEveryRow) {
  struct Case {
    const char* name;
    void (*make)(const std::string& live, const std::string& copy);
    const char* mustExist;  // the companion file the case is about
    std::string openKey;    // what the start tries
    // How the rows are read back afterwards: under this key, or plain.
    std::string readKey;
    const char* countSql;
    int rows;
  };
  const Case cases[] = {
      {"another key, committed rows in -wal", storeWithCommittedWal, "-wal", kOtherKey, kTestKey,
       "SELECT count(*) FROM repairs", 5},
      {"a plain database with a -wal", plainWithWal, "-wal", kTestKey, "", "SELECT count(*) FROM t", 5},
      {"a hot rollback journal under another key", hotJournal, "-journal", kOtherKey, kTestKey,
       "SELECT count(*) FROM t", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string live = dir.file("live.db");
    const std::string path = dir.file("norvane.db");
    c.make(live, path);
    ASSERT_TRUE(fs::exists(path + c.mustExist));
    const auto before = filesOf(path);

    auto s = domain::OpenShop(path, c.openKey);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().text, "file is not a database");
    s = {};
    EXPECT_EQ(filesOf(path), before) << "a file beside the database was changed";

    sqlite3* db = c.readKey.empty() ? nullptr
                                    : testing::openEncrypted(path, c.readKey, SQLITE_OPEN_READWRITE);
    if (c.readKey.empty()) {
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    }
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(count(db, c.countSql), c.rows);
    sqlite3_close(db);
  }
}

TEST(UnreadableDatabase, ALogWhoseDatabaseFileIsGoneIsKept) {
  TempDir dir;
  const std::string live = dir.file("live.db");
  const std::string path = dir.file("norvane.db");
  storeWithCommittedWal(live, path);
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "an empty database file" : "no database file");
    if (empty) {
      testing::writeFileBytes(path, "");
    } else {
      fs::remove(path);
    }
    const auto before = filesOf(path);
    auto s = domain::OpenShop(path, kTestKey);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().text, "the database file is missing or empty, but " + path + "-wal holds data");
    EXPECT_EQ(filesOf(path), before);
  }
}

}  // namespace
}  // namespace norvane::store
