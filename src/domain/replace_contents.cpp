#include "domain/replace_contents.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "json/codec.h"
#include "store/outbox.h"
#include "store/sql.h"
#include "domain/unlock_codes.h"

namespace norvane::domain {

std::int64_t referenceNumber(const std::string& reference) {
  const std::size_t dash = reference.rfind('-');
  const std::string digits = dash == std::string::npos ? std::string() : reference.substr(dash + 1);
  if (digits.empty() || digits.size() > 18) return 0;
  std::int64_t n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

Status ReplaceContents(store::Store& store, const Settings& settings, const std::vector<Repair>& repairs) {
  std::unordered_set<std::string> ids;
  std::int64_t highest = 0;
  // Written before the lock is taken: the store stays usable meanwhile.
  std::vector<std::string> rows;
  rows.reserve(repairs.size());
  for (const Repair& r : repairs) {
    if (r.ID.empty() || !ids.insert(r.ID).second) return err("BACKUP_INVALID");
    highest = std::max(highest, referenceNumber(r.Reference));
    rows.push_back(json::dump(repairToJson(r)));
  }
  const std::string settingsData = json::dump(settingsToJson(settings));

  store::Store::Held held = store.lock();
  // Rows go in by id, in no order the tree likes: with the usual page cache
  // the same pages are evicted, deciphered and enciphered again many times
  // over. A cache that holds the whole restore for its duration is what
  // keeps 50,000 repairs to seconds.
  struct RoomyCache {
    sqlite3* db;
    std::string before;
    explicit RoomyCache(sqlite3* d) : db(d) {
      store::Statement read(db, "PRAGMA cache_size");
      before = read.step() ? read.text(0) : "-2000";
      (void)store::execScript(db, "PRAGMA cache_size=-262144");
    }
    ~RoomyCache() { (void)store::execScript(db, ("PRAGMA cache_size=" + before).c_str()); }
  } roomy(held.db());
  store::Transaction tx(held.db());
  if (!tx.begun()) return tx.begun();
  if (auto st = store::execScript(held.db(), "DELETE FROM repairs"); !st) return st;
  {
    store::Statement insert(held.db(),
                     "INSERT INTO repairs(id,status,created_at,updated_at,deleted,data) VALUES(?,?,?,?,?,?)");
    if (!insert.ok()) return std::unexpected(insert.error());
    for (std::size_t i = 0; i < repairs.size(); ++i) {
      const Repair& r = repairs[i];
      const std::string& data = rows[i];
      insert.reset();
      insert.bind(1, r.ID).bind(2, r.Status).bind(3, r.CreatedAt).bind(4, r.UpdatedAt);
      insert.bind(5, static_cast<std::int64_t>(r.Deleted ? 1 : 0)).bind(6, data);
      if (auto st = insert.run(); !st) return st;
      if (auto st = store::enqueue(held, "repair", r.ID, data, r.Deleted, r.UpdatedAt); !st) return st;
    }
  }
  {
    store::Statement st(held.db(),
                 "INSERT INTO settings(id,data) VALUES(1,?) ON CONFLICT(id) DO UPDATE SET data=excluded.data");
    st.bind(1, settingsData);
    if (auto done = st.run(); !done) return done;
  }
  if (auto st = store::queueSettings(held, settingsData); !st) return st;
  {
    store::Statement st(held.db(),
                 "INSERT INTO seq(name,n) VALUES('repair',?) ON CONFLICT(name) DO UPDATE SET n=max(n,excluded.n)");
    st.bind(1, highest);
    if (auto done = st.run(); !done) return done;
  }
  // The archive holds no unlock codes: a code stays only with its repair,
  // restored still open.
  if (auto st = sweepUnlockCodes(held); !st) return st;
  if (auto st = tx.commit(); !st) return st;
  store.forgetCache(held);
  return {};
}

std::int64_t StoredRepairCount(store::Store& store) {
  store::Store::Held held = store.lock();
  store::Statement st(held.db(), "SELECT count(*) FROM repairs");
  return st.step() ? st.integer(0) : 0;
}

}  // namespace norvane::domain
