#include "store/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "domain/store_identity.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "domain/open_shop.h"
#include "views/live_repairs.h"
#include "domain/repair_cache.h"
#include "support/temp_store.h"

namespace norvane::store {
namespace {

using testing::kOtherKey;
using testing::kTestKey;
using testing::TempDir;

std::shared_ptr<Store> open(const std::string& path) { return testing::openStore(path); }

// Takes the lock itself, so tests call it after their own Held has gone out of scope.
std::vector<std::vector<std::string>> rows(Store& s, const std::string& sql) {
  Store::Held held = s.lock();
  return testing::query(s.db(held), sql);
}

TEST(OpenStore, CreatesTheSchemaOnANewPath) {
  TempDir dir;
  auto s = open(dir.file("norvane.db"));
  ASSERT_TRUE(s);
  auto names = rows(*s, "SELECT type, name FROM sqlite_schema ORDER BY type, name");
  std::vector<std::vector<std::string>> want = {
      {"index", "repairs_created"}, {"index", "repairs_status"}, {"table", "kv"},
      {"table", "outbox"},          {"table", "repairs"},        {"table", "seq"},
      {"table", "settings"},        {"table", "unlock_codes"}};
  // Primary keys on text columns bring their own automatic indexes.
  std::erase_if(names, [](auto& r) { return r[1].rfind("sqlite_autoindex", 0) == 0; });
  EXPECT_EQ(names, want);
  EXPECT_EQ(rows(*s, "PRAGMA journal_mode"), (decltype(names){{"wal"}}));
  // Foreign keys, secure_delete and the busy timeout are settings of a connection, not of the
  // file, so they must be read through the store's own connection; a second one would show its own
  // values.
  EXPECT_EQ(rows(*s, "PRAGMA foreign_keys"), (decltype(names){{"1"}}));
  EXPECT_EQ(rows(*s, "PRAGMA secure_delete"), (decltype(names){{"1"}}));
  EXPECT_EQ(rows(*s, "PRAGMA busy_timeout"), (decltype(names){{"5000"}}));
  // The index is partial: rows with another deleted value are not in it, and SQLite uses it only
  // for queries whose conditions imply deleted=0. The stored statement is compared as text, so
  // even a change of spacing in the schema shows here.
  EXPECT_EQ(rows(*s, "SELECT sql FROM sqlite_schema WHERE name='repairs_status'"),
            (decltype(names){{"CREATE INDEX repairs_status ON repairs(status) WHERE deleted=0"}}));
}

TEST(OpenStore, ReopeningKeepsRows) {
  TempDir dir;
  const std::string path = dir.file("norvane.db");
  {
    auto s = open(path);
    ASSERT_TRUE(s);
    // held is declared after s and so is destroyed first: the lock is released, then the store
    // goes, and the file is opened afresh below.
    Store::Held held = s->lock();
    ASSERT_TRUE(s->kvSet(held, "lastSyncAt", "2026-12-01T10:00:00Z"));
    // The result is not checked here; a failed insert shows up as a missing row in the last query.
    sqlite3_exec(s->db(held),
                 "INSERT INTO repairs VALUES('a','DEPOSITED','2026-12-01T10:00:00Z',"
                 "'2026-12-01T10:00:00Z',0,'{}')",
                 nullptr, nullptr, nullptr);
  }
  auto s = open(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->KvGet("lastSyncAt"), "2026-12-01T10:00:00Z");
  EXPECT_EQ(rows(*s, "SELECT id, status FROM repairs"), (std::vector<std::vector<std::string>>{{"a", "DEPOSITED"}}));
}

TEST(OpenStore, KeyValueTable) {
  TempDir dir;
  auto s = open(dir.file("norvane.db"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->KvGet("pin"), "");
  {
    Store::Held held = s->lock();
    ASSERT_TRUE(s->kvSet(held, "pin", "aa:bb"));
    // An empty value replaces the old one but keeps its row. Reading gives "" for a missing key
    // too, so the count of 2 (pin and guideSeen) is what tells the two apart.
    ASSERT_TRUE(s->kvSet(held, "pin", ""));
    ASSERT_TRUE(s->kvSet(held, "guideSeen", "1"));
    EXPECT_EQ(s->kvGet(held, "pin"), "");
    EXPECT_EQ(s->kvGet(held, "guideSeen"), "1");
  }
  EXPECT_EQ(rows(*s, "SELECT count(*) FROM kv"), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST(OpenStore, SettingsHoldsOnlyRowOne) {
  TempDir dir;
  auto s = open(dir.file("norvane.db"));
  ASSERT_TRUE(s);
  Store::Held held = s->lock();
  // SQLITE_CONSTRAINT is the primary result code; a connection with extended result codes switched
  // on would return a more specific number.
  EXPECT_EQ(sqlite3_exec(s->db(held), "INSERT INTO settings(id,data) VALUES(2,'{}')", nullptr,
                         nullptr, nullptr),
            SQLITE_CONSTRAINT);
  EXPECT_EQ(sqlite3_exec(s->db(held), "INSERT INTO settings(id,data) VALUES(1,'{}')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
}

TEST(OpenStore, RefusesFilesThatAreNotOursAndLeavesThemUnchanged) {
  TempDir dir;
  const std::string ours = dir.file("ours.db");
  { ASSERT_TRUE(open(ours)); }

  // The bytes come from a fixed formula, so every run tests the same content.
  std::string randomBlocks(8192, '\0');
  for (std::size_t i = 0; i < randomBlocks.size(); ++i)
    randomBlocks[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string plain = dir.file("plain.db");
  {
    sqlite3* db = nullptr;
    sqlite3_open(plain.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES('hello')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string damaged = dir.file("damaged.db");
  {
    std::string bytes = testing::readFileBytes(ours);
    // XOR flips the bit whatever its value, so the copy is sure to differ from the good file.
    bytes[100] ^= 0x40;  // one bit in the first block
    testing::writeFileBytes(damaged, bytes);
  }
  const std::string text = dir.file("notes.txt");
  testing::writeFileBytes(text, "Liste des clients\n0551 23 45 67\n");
  const std::string random = dir.file("random.bin");
  testing::writeFileBytes(random, randomBlocks);

  struct Case {
    const char* name;
    std::string path, key;
  };
  const Case cases[] = {
      {"another key", ours, kOtherKey},    {"a plain database", plain, kTestKey},
      {"a damaged block", damaged, kTestKey}, {"a short text file", text, kTestKey},
      {"random blocks", random, kTestKey},
  };
  for (const Case& c : cases) {
    // The bytes are read before the attempt and compared after it, since a refusal that had
    // already written a header or schema would still return the right error.
    const std::string before = testing::readFileBytes(c.path);
    auto s = domain::OpenShop(c.path, c.key);
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_EQ(s.error().text, "file is not a database") << c.name;
    EXPECT_EQ(testing::readFileBytes(c.path), before) << c.name;
  }
}

TEST(OpenStore, ReportsWhatCannotBeOpened) {
  TempDir dir;
  testing::writeFileBytes(dir.file("afile"), "x");
  struct Case {
    const char* name;
    std::string path, key, want;
  };
  // The two key cases fail for different reasons: substr(2) makes the key two characters too
  // short, while the row of g's has characters that are not hex digits.
  const Case cases[] = {
      {"folder missing", dir.file("missing/norvane.db"), kTestKey, "unable to open database file"},
      {"folder under a file", dir.file("afile/norvane.db"), kTestKey, "unable to open database file"},
      {"short key", dir.file("a.db"), kTestKey.substr(2), "invalid database key"},
      {"key not hex", dir.file("a.db"), std::string(64, 'g'), "invalid database key"},
  };
  for (const Case& c : cases) {
    auto s = domain::OpenShop(c.path, c.key);
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_EQ(s.error().text, c.want) << c.name;
  }
  // A bad key must be refused before SQLite gets to create the file, or an empty database would be
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.db")));
}

// Names with the URI's delimiters and escapes, and a non-ASCII one.
// Windows allows no "?" in a file name.
const char* const kTrickyNames[] = {
#if !defined(_WIN32)
    "a?vfs=unix&b.db",
#endif
    "a#b.db", "a%41b.db", "caf\xc3\xa9 shop.db", "x&hexkey=00.db"};

TEST(OpenStore, PathCharactersCannotChangeWhatIsOpened) {
  TempDir dir;
  for (std::string name : kTrickyNames) {
    const std::string path = dir.file(name);
    auto s = open(path);
    ASSERT_TRUE(s) << name;
    Store::Held held = s->lock();
    // SQLite reports the full path it opened. weakly_canonical brings the expected path to the
    // same form, for instance when the temporary folder is reached through a link.
    EXPECT_STREQ(sqlite3_db_filename(s->db(held), "main"),
                 testing::utf8String(std::filesystem::weakly_canonical(testing::utf8Path(path))).c_str())
        << name;
  }
  std::set<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files.insert(testing::utf8String(e.path().filename()));
  for (const char* f : kTrickyNames) EXPECT_TRUE(files.count(f)) << f;
  // In a URI, "?" starts the parameters and "#" the fragment, so "a#b.db" left unescaped would
  // open "a". In the same way "%41" stands for "A", which would turn "a%41b.db" into "aAb.db".
  EXPECT_FALSE(files.count("a")) << "the name was cut at a URI delimiter";
  EXPECT_FALSE(files.count("aAb.db")) << "an escape in the name was decoded";
}

TEST(OpenStore, ClosedStoreFailsCleanly) {
  TempDir dir;
  auto s = open(dir.file("norvane.db"));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->Close());
  // A read on a closed store looks just like a missing key; the write below is what reports the
  // closing.
  EXPECT_EQ(s->KvGet("pin"), "");
  Store::Held held = s->lock();
  auto st = s->kvSet(held, "pin", "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "database is closed");
}

TEST(StoreIdentity, ReadsTheStoresOwnSettings) {
  TempDir dir;
  auto s = open(dir.file("norvane.db"));
  ASSERT_TRUE(s);
  auto other = open(dir.file("other.db"));
  ASSERT_TRUE(other);
  {
    Store::Held held = s->lock();
    // Asking before the row exists also shows that an empty answer is not kept: after the insert,
    // the same lock gives the new name.
    EXPECT_EQ(domain::shopIdentity(held).name, "");
    sqlite3_exec(s->db(held),
                 "INSERT INTO settings(id,data) VALUES(1,'{\"storeName\":\"Atelier Amine\","
                 "\"phone\":\"0551234567\"}')",
                 nullptr, nullptr, nullptr);
    domain::ShopIdentity id = domain::shopIdentity(held);
    EXPECT_EQ(id.name, "Atelier Amine");
    EXPECT_EQ(id.phone, "0551234567");
  }
  {
    Store::Held held = other->lock();
    EXPECT_EQ(domain::shopIdentity(held).name, "") << "another store's settings do not show";
  }
  ASSERT_TRUE(s->Close());
  Store::Held held = s->lock();
  EXPECT_EQ(domain::shopIdentity(held).name, "") << "a closed store gives no identity";
}

// Death tests start a child process, which the Windows build's runs under
// Wine do not rely on.
#ifndef _WIN32
TEST(StoreDeathTest, AnotherStoresLockEndsTheProgram) {
  TempDir dir;
  auto mine = open(dir.file("norvane.db"));
  auto other = open(dir.file("other.db"));
  ASSERT_TRUE(mine && other);
  // Each entry calls mine with a Held that locks other. Such a call would touch mine without its
  // lock, so it has to end the program instead of going on.
  const std::pair<const char*, std::function<void(const Store::Held&)>> uses[] = {
      {"db", [&](const Store::Held& h) { (void)mine->db(h); }},
      {"kvGet", [&](const Store::Held& h) { (void)mine->kvGet(h, "pin"); }},
      {"kvSet", [&](const Store::Held& h) { (void)mine->kvSet(h, "pin", "x"); }},
      {"migrate", [&](const Store::Held& h) { (void)mine->migrate(h); }},
      {"allRepairs", [&](const Store::Held& h) { (void)views::allRepairs(*mine, h); }},
      {"forgetLiveRepairs", [&](const Store::Held& h) { views::forgetLiveRepairs(*mine, h); }},
      {"remember", [&](const Store::Held& h) { domain::remember(*mine, h, domain::Repair{}, 1); }},
      {"cache", [&](const Store::Held& h) { (void)mine->cache(h); }},
      {"forgetCache", [&](const Store::Held& h) { mine->forgetCache(h); }},
  };
  for (const auto& [name, use] : uses) {
    Store::Held held = other->lock();
    // EXPECT_DEATH runs the call in a child process and looks for the message in its error output.
    // This process lives on, so the loop continues and mine is still usable afterwards.
    EXPECT_DEATH(use(held), "lock of another store") << name;
  }
  Store::Held held = mine->lock();
  EXPECT_EQ(mine->kvGet(held, "pin"), "") << "its own lock is taken";
}
#endif

TEST(Store, OperationsFromManyThreadsAreSerialised) {
  TempDir dir;
  auto s = open(dir.file("norvane.db"));
  ASSERT_TRUE(s);
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run; s may be a
  // reference because the threads are joined before it goes.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // One Held covers both the read and the write, so no other thread comes between them.
        Store::Held held = s->lock();
        std::string k = "k" + std::to_string(t);
        std::string v = s->kvGet(held, k);
        // An empty value means the first round and writes 1, so 50 rounds end at "50" for each of
        // the eight keys.
        EXPECT_TRUE(s->kvSet(held, k, std::to_string(v.empty() ? 1 : std::stoi(v) + 1)));
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(s->KvGet("k" + std::to_string(t)), "50");
}

}  // namespace
}  // namespace norvane::store

namespace norvane::store {
namespace {

TEST(DatabaseURI, EscapesEverythingThatIsNotPlainPath) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"/var/lib/Norvane Software/norvane.db",
       "file:///var/lib/Norvane%20Software/norvane.db?vfs=adiantum&hexkey=K"},
      {"rel/a?b#c%d&e=f.db", "file:rel/a%3Fb%23c%25d%26e%3Df.db?vfs=adiantum&hexkey=K"},
      {"//server/share/x.db", "file:////server/share/x.db?vfs=adiantum&hexkey=K"},
      {"C:\\ProgramData\\x.db", "file:C%3A%5CProgramData%5Cx.db?vfs=adiantum&hexkey=K"},
  };
  for (const Case& c : cases) EXPECT_EQ(databaseURI(c.path, "K"), c.want) << c.path;
}

}  // namespace
}  // namespace norvane::store
