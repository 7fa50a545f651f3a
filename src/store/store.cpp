#include "store/store.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "crypto/encrypting_vfs.h"
#include "crypto/primitives.h"
#include "store/database_file.h"
#include "store/sql.h"

namespace norvane::store {
namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY CHECK (id=1), data TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS seq (name TEXT PRIMARY KEY, n INTEGER NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS repairs (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  status TEXT NOT NULL,\n"
    "  created_at TEXT NOT NULL,\n"
    "  updated_at TEXT NOT NULL,\n"
    "  deleted INTEGER NOT NULL DEFAULT 0,\n"
    "  data TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS repairs_status ON repairs(status) WHERE deleted=0;\n"
    "CREATE INDEX IF NOT EXISTS repairs_created ON repairs(created_at);\n"
    "-- file d'attente de synchronisation (PC -> serveur, sens unique)\n"
    "CREATE TABLE IF NOT EXISTS outbox (\n"
    "  k TEXT PRIMARY KEY,\n"
    "  kind TEXT NOT NULL,\n"
    "  local_id TEXT NOT NULL,\n"
    "  payload TEXT NOT NULL,\n"
    "  queued_at TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT NOT NULL);\n"
    "-- codes de déverrouillage : ni dans les lignes des réparations, ni dans la file, ni dans les sauvegardes\n"
    "CREATE TABLE IF NOT EXISTS unlock_codes (repair_id TEXT PRIMARY KEY, code TEXT NOT NULL);\n";

// SQLite's own automatic checkpoint, which a write-ahead-log hook of our
// own replaces: a passive checkpoint once the log holds this many frames.
constexpr int kAutoCheckpointFrames = 1000;

// Accepts exactly 64 hex digits, that is 32 bytes. databaseURI appends the key without escaping,
// so this check is also what keeps characters such as "&" out of the URI.
bool isHexKey(const std::string& key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The pragmas every connection runs with, in this order.
Status applyPragmas(sqlite3* db) {
  sqlite3_busy_timeout(db, 5000);
  Statement wal(db, "PRAGMA journal_mode=WAL");
  if (!wal.ok()) return std::unexpected(wal.error());
  if (auto st = wal.run(); !st) return st;
  if (auto st = execScript(db, "PRAGMA foreign_keys=ON"); !st) return st;
  // Deleted content is overwritten with zeros, so an erased unlock code
  // leaves no bytes behind in the file's free space. Debian's SQLite has
  // it on already; the Windows build's does not.
  if (auto st = execScript(db, "PRAGMA secure_delete=ON"); !st) return st;
  // Reading the schema proves the rest of the file: page 1 was proven
  // before the open, the schema pages are read here.
  Statement ping(db, "SELECT count(*) FROM sqlite_schema");
  if (!ping.ok()) return std::unexpected(ping.error());
  return ping.run();
}

}  // namespace

Store::Store(sqlite3* db, std::string uri)
    : db_(db), uri_(std::move(uri)) {
  if (db_) sqlite3_wal_hook(db_, &Store::afterCommit, this);
}

Store::~Store() {
  // db_ is null after Close(), so the connection is not closed twice.
  if (db_) sqlite3_close_v2(db_);
}

int Store::afterCommit(void* arg, sqlite3* db, const char* name, int logFrames) {
  auto* self = static_cast<Store*>(arg);
  if (self->logHoldsErasedSecret_) {
    // Waits (busy timeout) for readers of an older state, which still need
    // the old pages; the commit stands whatever this returns.
    if (sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
      self->logHoldsErasedSecret_ = false;
  } else if (logFrames >= kAutoCheckpointFrames) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

void Store::foreignHeld() {
  std::fputs("norvane: a store operation was given the lock of another store\n", stderr);
  std::abort();
}

std::string Store::kvGet(const Held& held, std::string_view key) {
  Statement st(db(held), "SELECT v FROM kv WHERE k=?");
  st.bind(1, key);
  return st.step() ? st.text(0) : std::string();
}

Status Store::kvSet(const Held& held, std::string_view key, std::string_view value) {
  Statement st(db(held), "INSERT INTO kv(k,v) VALUES(?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v");
  st.bind(1, key).bind(2, value);
  return st.run();
}

std::string Store::KvGet(std::string_view key) {
  Held held = lock();
  return kvGet(held, key);
}

Status Store::migrate(const Held& held) {
  return execScript(db(held), kSchema);
}

Result<sqlite3*> Store::OpenReadConnection() {
  {
    Held held = lock();
    if (!db_ || uri_.empty()) return err("database is closed");
  }
  sqlite3* db = nullptr;
  // The file was proven when the store opened it; no probe again.
  int rc = sqlite3_open_v2(uri_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    rc = sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return err(msg);
  }
  return db;
}

Status Store::Close() {
  Held held = lock();
  if (!db_) return {};
  int rc = sqlite3_close_v2(db_);
  std::string msg = rc == SQLITE_OK ? "" : sqlite3_errstr(rc);
  db_ = nullptr;
  if (cache_) cache_->forget();
  if (rc != SQLITE_OK) return err(msg);
  return {};
}

std::string databaseURI(const std::string& path, const std::string& hexKey) {
  static const char* digits = "0123456789ABCDEF";
  std::string uri = "file:";
  // An absolute path gets an empty authority, so a path that itself starts
  // with "//" is never read as a host name.
  if (!path.empty() && path[0] == '/') uri += "//";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    }
  }
  uri += "?vfs=";
  uri += crypto::kVfsName;
  uri += "&hexkey=";
  uri += hexKey;
  return uri;
}

Result<std::shared_ptr<Store>> OpenStore(const std::string& path, const std::string& hexKey,
                                         AfterSchema afterSchema) {
  if (!isHexKey(hexKey)) return err("invalid database key");
  if (int rc = crypto::registerEncryptingVfs(); rc != SQLITE_OK) return err(sqlite3_errstr(rc));
  // SQLite is given only what this key reads: once it has read a file it
  // cannot decode, closing the connection would remove the -wal beside it.
  const DatabaseFileProbe probe = probeDatabaseFile(path, hexKey);
  if (probe.state == DatabaseFile::kUnreadable) return err(kNotADatabase);
  if (probe.state == DatabaseFile::kJournalWithoutData)
    return err("the database file is missing or empty, but " + probe.detail + " holds data");

  sqlite3* db = nullptr;
  const std::string uri = databaseURI(path, hexKey);
  int rc = sqlite3_open_v2(uri.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                               SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return err(msg);
  }
  if (auto st = applyPragmas(db); !st) {
    sqlite3_close_v2(db);
    return std::unexpected(st.error());
  }

  auto store = std::make_shared<Store>(db, uri);
  {
    Store::Held held = store->lock();
    Status st = store->migrate(held);
    if (st && afterSchema) st = afterSchema(held);
    if (!st) {
      store.reset();
      return std::unexpected(st.error());
    }
    // A log left by a run that ended without closing may still hold the
    // pages of codes it erased.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  return store;
}

}  // namespace norvane::store
