/*
 * Runs real SQL through the enciphering VFS and checks both sides of it: what a connection with
 * the key gets back, and what the bytes on disk look like. Tests work in their own TempDir, open a
 * database with a key, write with exec and compare rows with query. Raw bytes are read around the
 * VFS, and decipherBlock undoes a single block with Adiantum directly, so the on-disk format is
 * checked without relying on the VFS to read its own output. The cases cover rollback journals,
 * the WAL, shrinking, a second connection, large sorts and missing or malformed keys.
 */
#include "crypto/encrypting_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "crypto/adiantum.h"
#include "crypto/primitives.h"
#include "store/store.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "domain/open_shop.h"

namespace norvane::crypto {
namespace {

using testing::kTestKey;
using testing::query;
using testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// The same file and key that adiantum_test.cpp deciphers block by block; here SQLite reads them
// through the VFS.
const std::string kReferenceDb = std::string(NORVANE_TESTDATA) + "/adiantum/reference-db/reference.db";
const std::string kReferenceKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

// Runs one or more statements, stopping at the first that fails. ASSERT_EQ returns from this
// helper only, so the calling test carries on after a failure.
void exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << "\n" << sql;
}

// Reads the raw file and deciphers block `index` alone. The tweak is the block's byte offset, not
// its index, in little-endian order: with 4096-byte blocks, index 1 gives offset 0x1000 and tweak
// bytes 00 10 00 00 00 00 00 00. The file must reach that block, and hexKey must hold 32 bytes.
std::string decipherBlock(const std::string& file, std::size_t index, const std::string& hexKey) {
  std::string bytes = testing::readFileBytes(file);
  std::string block = bytes.substr(index * kVfsBlockSize, kVfsBlockSize);
  Bytes key;
  fromHex(hexKey, key);
  Adiantum cipher(std::span<const std::uint8_t, 32>(key.data(), 32));
  std::uint8_t tweak[8] = {};
  std::uint64_t off = index * kVfsBlockSize;
  for (int i = 0; i < 8; ++i) tweak[i] = static_cast<std::uint8_t>(off >> (8 * i));
  cipher.decrypt(reinterpret_cast<std::uint8_t*>(block.data()), block.size(), tweak, 8);
  return block;
}

TEST(EncryptingVfs, ReadsTheIndependentReferenceDatabase) {
  TempDir dir;
  const std::string copy = dir.file("reference.db");
  // The database is opened for writing, so work on a copy; the last check compares it with the
  // untouched original.
  std::filesystem::copy_file(kReferenceDb, copy);
  sqlite3* db = testing::openEncrypted(copy, kReferenceKey, SQLITE_OPEN_READWRITE);
  ASSERT_NE(db, nullptr);
  // 765403 is 0xBADDB, the value adiantum_test.cpp finds at offset 60 of the header.
  EXPECT_EQ(query(db, "PRAGMA user_version"), (Rows{{"765403"}}));
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  EXPECT_EQ(query(db, "SELECT id, name FROM users ORDER BY id"),
            (Rows{{"0", "go"}, {"1", "zig"}, {"2", "whatever"}}));
  sqlite3_close(db);
  EXPECT_EQ(testing::readFileBytes(copy), testing::readFileBytes(kReferenceDb)) << "reading wrote";
}

TEST(EncryptingVfs, BlocksAreAdiantumUnderTheirOffset) {
  TempDir dir;
  const std::string path = dir.file("t.db");
  sqlite3* db = testing::openEncrypted(path, kTestKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_NE(db, nullptr);
  // With a rollback journal the commit lands in the main file itself, where decipherBlock looks
  // for it.
  exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE t(x); INSERT INTO t VALUES(zeroblob(5000))");
  sqlite3_close(db);
  EXPECT_EQ(decipherBlock(path, 0, kTestKey).substr(0, 16), std::string("SQLite format 3\0", 16));
  // Page 2 is the table's root page: a b-tree page header, not noise.
  const std::string page2 = decipherBlock(path, 1, kTestKey);
  EXPECT_EQ(static_cast<unsigned char>(page2[0]), 0x0d);
  EXPECT_EQ(std::filesystem::file_size(path) % kVfsBlockSize, 0u);
}

TEST(EncryptingVfs, ManyWalTransactionsSurviveCheckpointAndReopen) {
  TempDir dir;
  const std::string path = dir.file("norvane.db");
  const std::string marker = "PLAINTEXT-MARKER-";
  {
    // This scope closes the shop before it is opened again below. `held` is declared after
    // `opened`, so the lock is released before the shop goes away.
    auto opened = domain::OpenShop(path, kTestKey);
    ASSERT_TRUE(opened) << opened.error().text;
    auto& s = **opened;
    store::Store::Held held = s.lock();
    sqlite3* db = s.db(held);
    exec(db, "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    for (int i = 0; i < 400; ++i) {
      // Bodies of varied length so WAL frames and blocks fall at every offset.
      std::string body = marker + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 3000), 'x');
      exec(db, "INSERT INTO notes(body) VALUES('" + body + "')");
      if (i % 7 == 0) exec(db, "UPDATE notes SET body = body || '-edited' WHERE id = " + std::to_string(i / 2 + 1));
      if (i % 11 == 0) exec(db, "DELETE FROM notes WHERE id = " + std::to_string(i / 3 + 1));
      if (i == 200) {
        int logFrames = 0, done = 0;
        // TRUNCATE copies the log into the database and cuts it to zero bytes, so the remaining
        // passes write a fresh log over a main file that already holds data.
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &done), SQLITE_OK);
      }
    }
    // Everything on disk now, before the close checkpoints it all away.
    for (const char* suffix : {"", "-wal"}) {
      const std::string bytes = testing::readFileBytes(path + suffix);
      // SQLite's own WAL length is no multiple of the block: a 32-byte header, then a 24-byte
      // frame header before each page. One 4096-byte page makes 4152 bytes, so whole blocks on
      // disk mean the tail was filled up.
      EXPECT_EQ(bytes.size() % kVfsBlockSize, 0u) << suffix;
      EXPECT_EQ(bytes.find(marker), std::string::npos) << "plaintext in " << path << suffix;
      EXPECT_EQ(bytes.find("CREATE TABLE"), std::string::npos) << "schema text in " << suffix;
    }
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(testing::readFileBytes(path + "-shm").find(marker), std::string::npos);
  }
  auto reopened = domain::OpenShop(path, kTestKey);
  ASSERT_TRUE(reopened) << reopened.error().text;
  auto& s = **reopened;
  store::Store::Held held = s.lock();
  EXPECT_EQ(query(s.db(held), "PRAGMA integrity_check"), (Rows{{"ok"}}));
  auto count = query(s.db(held), "SELECT count(*), sum(body LIKE '%-edited') FROM notes");
  // 400 inserts less 37 deletes (i = 0, 11, ... 396) leave 363 rows. Of the 58 edits (i = 0, 7,
  // ... 399), 10 fall on rows that are also deleted, which leaves 48. The first pass empties the
  // table, so id 1 is handed out twice; changing any step or divisor changes both numbers.
  EXPECT_EQ(count, (Rows{{"363", "48"}}));
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(testing::readFileBytes(e.path().string()).find(marker), std::string::npos) << e.path();
}

TEST(EncryptingVfs, RollbackJournalModeAndShrinkingKeepWholeBlocks) {
  TempDir dir;
  const std::string path = dir.file("j.db");
  sqlite3* db = testing::openEncrypted(path, kTestKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_NE(db, nullptr);
  exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE t(x)");
  for (int i = 0; i < 50; ++i) exec(db, "INSERT INTO t VALUES(randomblob(3000))");
  exec(db, "BEGIN; DELETE FROM t WHERE rowid % 2 = 0; ROLLBACK");
  EXPECT_EQ(query(db, "SELECT count(*) FROM t"), (Rows{{"50"}}));
  const auto grown = std::filesystem::file_size(path);
  // DELETE alone only puts pages on the free list; VACUUM rebuilds the database and truncates the
  // file, which exercises shrinking.
  exec(db, "DELETE FROM t WHERE rowid > 5; VACUUM");
  EXPECT_LT(std::filesystem::file_size(path), grown);
  EXPECT_EQ(std::filesystem::file_size(path) % kVfsBlockSize, 0u);
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  sqlite3_close(db);
}

TEST(EncryptingVfs, TwoConnectionsShareTheWal) {
  // Two connections stand for two processes: each sees the other's commits
  // at once, whatever block the last WAL frame ended in.
  TempDir dir;
  const std::string path = dir.file("shared.db");
  sqlite3* a = testing::openEncrypted(path, kTestKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* b = testing::openEncrypted(path, kTestKey, SQLITE_OPEN_READWRITE);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  exec(a, "PRAGMA journal_mode=WAL; CREATE TABLE t(x)");
  long long total = 0;
  for (int i = 0; i < 200; ++i) {
    sqlite3* writer = i % 3 ? a : b;
    sqlite3* reader = writer == a ? b : a;
    // Lengths run from 1 to 5000 bytes, so some rows fit in a page and others spill into overflow
    // pages: i = 1 gives 978, i = 5 gives 4886.
    const int len = 1 + (i * 977) % 5000;
    exec(writer, "INSERT INTO t VALUES(randomblob(" + std::to_string(len) + "))");
    // Row i / 2 + 1 exists by now, and grows by exactly one byte, which `total` adds below. At i =
    // 0 the row goes from 1 byte to 2.
    if (i % 5 == 0) exec(writer, "UPDATE t SET x = randomblob(length(x) + 1) WHERE rowid = " + std::to_string(i / 2 + 1));
    total += len + (i % 5 == 0 ? 1 : 0);
    EXPECT_EQ(query(reader, "SELECT count(*), sum(length(x)) FROM t"),
              (Rows{{std::to_string(i + 1), std::to_string(total)}}))
        << "after write " << i;
    if (i % 40 == 39) {
      // The connection that has just read runs the checkpoint, so both the log and the main file
      // are used from either side. PASSIVE does not wait for other connections.
      ASSERT_EQ(sqlite3_wal_checkpoint_v2(reader, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr), SQLITE_OK);
    }
  }
  EXPECT_EQ(query(b, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  sqlite3_close(a);
  sqlite3_close(b);
}

TEST(EncryptingVfs, LargeSortsSpillToEncryptedTemporaryFiles) {
  TempDir dir;
  sqlite3* db = testing::openEncrypted(dir.file("sort.db"), kTestKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_NE(db, nullptr);
  // Ten cached pages are far less than the 1.6 MB inserted next (20000 strings of 80 hex digits),
  // and temp_store=FILE sends temporary data to files instead of memory.
  exec(db, "PRAGMA temp_store=FILE; PRAGMA cache_size=10; CREATE TABLE t(x)");
  exec(db, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<20000) "
           "INSERT INTO t SELECT hex(randomblob(40)) FROM c");
  EXPECT_EQ(query(db, "SELECT count(*) FROM (SELECT x FROM t ORDER BY x)"), (Rows{{"20000"}}));
  sqlite3_close(db);
}

TEST(EncryptingVfs, AMainDatabaseNeedsAKey) {
  TempDir dir;
  // The URI picks the VFS by name, so it has to be registered before the first open.
  registerEncryptingVfs();
  // No key, one that is too short, and one of the right length (64 digits for 32 bytes) that is
  // not hex. The loop variable hides testing::query here.
  for (const std::string& query : std::vector<std::string>{"", "&hexkey=abc", "&hexkey=" + std::string(64, 'z')}) {
    sqlite3* db = nullptr;
    std::string uri = "file:" + dir.file("nokey.db") + "?vfs=adiantum" + query;
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    // The refusal may come from the open or from the first statement; either way the code must be
    // SQLITE_CANTOPEN.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, SQLITE_CANTOPEN) << query;
    sqlite3_close_v2(db);
  }
  // The key must be refused before the file is created, or an empty database would be left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("nokey.db")));
}

}  // namespace
}  // namespace norvane::crypto
