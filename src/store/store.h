// The shop database: one encrypted SQLite connection behind one lock.
//
// A Store is shared by the HTTP request tasks, the sync worker and the backup
// task. Every public operation takes the lock for its whole run. Helpers that
// must run under the lock take a Store::Held as their first parameter; only
// Store::lock() makes one, so calling such a helper unlocked does not
// compile. The lock is not recursive: never call a locking operation while
// holding a Held. A Store's own operations that take a Held end the program
// when it is another store's: that would reach this connection without its
// lock, a fault of the calling code that no answer could repair.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace norvane::store {

class Store : public std::enable_shared_from_this<Store> {
 public:
  // Proof that the store lock is held; it is released when this goes away.
  // Helpers that run under the lock reach the database through it.
  class Held {
   public:
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    Store& store() const { return *store_; }
    // The connection; null once closed.
    sqlite3* db() const { return store_->db_; }

   private:
    friend class Store;
    explicit Held(Store& s) : store_(&s), guard_(s.mu_) {}
    Store* store_;
    std::unique_lock<std::mutex> guard_;
  };

  // uri: what OpenStore opened db from, for OpenReadConnection; empty for
  // a connection made otherwise.
  // Installs its write-ahead-log hook on db (see eraseLogAfterCommit).
  explicit Store(sqlite3* db, std::string uri = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Takes the store lock.
  [[nodiscard]] Held lock() { return Held(*this); }

  // The connection; null once closed.
  sqlite3* db(const Held& held) const {
    own(held);
    return held.db();
  }

  // The value under key, or empty when there is none or the read fails.
  std::string kvGet(const Held&, std::string_view key);
  // Stores value under key, replacing any earlier value.
  Status kvSet(const Held&, std::string_view key, std::string_view value);
  // kvGet, taking the lock itself.
  std::string KvGet(std::string_view key);

  // Runs the schema script (every statement is idempotent).
  Status migrate(const Held&);

  // A second connection to the same database file, for a long read that
  // must not hold the store lock (a backup): a transaction on it reads one
  // committed state (WAL) while this connection goes on writing. It is
  // made read-only (query_only) and owned by the caller, who closes it with
  // sqlite3_close_v2. Takes the lock only to see that the store is open;
  // fails with "database is closed" once it is, or when the store was not
  // opened from a file by OpenStore; else the database's error.
  Result<sqlite3*> OpenReadConnection();

  // Closes the connection (takes the lock). Later operations fail with
  // "database is closed". Returns the database's error, if any.
  Status Close();

  // A cache a higher layer keeps of this store's rows (the views' model of
  // the live repairs), owned here so that it lives as long as the
  // connection and is used under the same lock. Close forgets its content.
  class Cache {
   public:
    virtual ~Cache() = default;
    // Drops what was read, so the next use reads the rows again.
    virtual void forget() = 0;
  };

  // The cache setCache gave, or null.
  Cache* cache(const Held& held) {
    own(held);
    return cache_.get();
  }
  void setCache(const Held& held, std::unique_ptr<Cache> cache) {
    own(held);
    cache_ = std::move(cache);
  }
  // Cache::forget on the cache, if there is one (benchmarks compare a
  // fresh read against it; a restore replaces every row).
  void forgetCache(const Held& held) {
    own(held);
    if (cache_) cache_->forget();
  }

  // What OpenStore opened the database from (databaseURI), for a cache's
  // connections of its own; empty for a connection made otherwise.
  const std::string& uri() const { return uri_; }

  // Says that the open transaction erased or replaced a customer's secret
  // (an unlock code). secure_delete zeroes it in the pages written now, but
  // the write-ahead log still holds the older pages; so right after the
  // next commit the log is folded into the file and cut to nothing (a
  // TRUNCATE checkpoint, still under the lock). A reader on another
  // connection that still sees an older state (a backup reading its rows)
  // is waited for, up to the busy timeout; past that the commit stands and
  // every later commit tries again until one succeeds.
  void eraseLogAfterCommit(const Held& held) {
    own(held);
    logHoldsErasedSecret_ = true;
  }

 private:
  // The connection's write-ahead-log hook: runs after each commit, under
  // the lock (see eraseLogAfterCommit), and otherwise checkpoints as
  // SQLite's own automatic checkpoint would.
  static int afterCommit(void* store, sqlite3* db, const char* name, int logFrames);

  // Returns when held is this store's; otherwise writes why to stderr and
  // aborts.
  void own(const Held& held) const {
    if (held.store_ != this) foreignHeld();
  }
  [[noreturn]] static void foreignHeld();

  std::mutex mu_;
  sqlite3* db_;
  const std::string uri_;
  std::unique_ptr<Cache> cache_;  // under mu_
  bool logHoldsErasedSecret_ = false;  // under mu_
};

// SQLite's text for a file it cannot read, which is also ours for a file
// another key wrote.
inline constexpr char kNotADatabase[] = "file is not a database";

// Opens (creating when missing) the encrypted database at path under the
// 64-hex-digit key, applies the connection pragmas (busy timeout 5000 ms,
// WAL, foreign keys on) and runs the schema. A file whose first block this
// key does not read (another key, a plain SQLite file, anything else) fails
// with kNotADatabase before SQLite opens anything, so it and every file
// beside it (-wal, -shm, -journal) keep their bytes; so does a -wal or -journal with content beside a missing or
// empty database file.
//
// afterSchema (null: nothing) runs right after the schema, under the same
// holding of the lock, before anyone else can use the store: the rules of
// a layer above that the stored rows must meet at every start (the domain
// drops the unlock codes it no longer keeps). Its failure fails the open.
using AfterSchema = Status (*)(const Store::Held&);
Result<std::shared_ptr<Store>> OpenStore(const std::string& path, const std::string& hexKey,
                                         AfterSchema afterSchema);

// "file:" URI naming path with every byte outside [A-Za-z0-9-._~/] percent-
// encoded, so no character of the path can add URI parameters or change
// which file is opened.
std::string databaseURI(const std::string& path, const std::string& hexKey);

}  // namespace norvane::store
