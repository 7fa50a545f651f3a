/*
 * Reads and writes repair rows for callers that hold the store lock. A change runs from get,
 * through the caller's edit, to save, which wraps writeRepair in a transaction so that the row,
 * the unlock code's removal and the outbox entry commit together. The cache is told last, so it
 * does not show a record whose commit failed.
 */
#include "domain/repair_cache.h"
#include "domain/repairs.h"

#include <cstdio>

#include "store/outbox.h"
#include "store/sql.h"
#include "domain/unlock_codes.h"
#include "base/text.h"

namespace norvane::domain {

Seconds actionTime(const std::string& at) {
  const Seconds now = nowSeconds();
  if (at.empty()) return now;
  auto t = parseISO(at);
  // With now at noon on the 10th, noon on the 3rd is kept; one second earlier, or one second after
  // now, gives now.
  if (!t || *t > now || *t < now - std::chrono::days{7}) return now;
  return *t;
}

Result<std::string> nextRef(const store::Store::Held& held, const std::string& prefix) {
  store::Statement read(held.db(), "SELECT n FROM seq WHERE name='repair'");
  // No row yet counts as 0, so the first reference for prefix "R" is R-0001; 12345 gives R-12345,
  // since the padding never cuts digits.
  std::int64_t n = read.step() ? read.integer(0) : 0;
  n = static_cast<std::int64_t>(static_cast<std::uint64_t>(n) + 1);  // the counter wraps, never traps
  store::Statement write(held.db(),
                  "INSERT INTO seq(name,n) VALUES('repair',?) ON CONFLICT(name) DO UPDATE SET n=excluded.n");
  write.bind(1, n);
  if (auto st = write.run(); !st) return std::unexpected(st.error());
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
  return prefix + "-" + digits;
}

Result<Repair> get(const store::Store::Held& held, const std::string& id) {
  store::Statement st(held.db(), "SELECT data FROM repairs WHERE id=?");
  st.bind(1, id);
  if (st.step()) return scanRepair(st.text(0));
  // A step without a row can also mean an error, which must not pass for a missing repair.
  if (st.failed()) return std::unexpected(st.error());
  return err("REPAIR_NOT_FOUND");
}

Result<std::int64_t> writeRepair(const store::Store::Held& held, Repair& r) {
  // Stamped before encoding, so the column, the JSON and the outbox entry carry the same time.
  r.UpdatedAt = nowISO();
  const std::string data = json::dump(repairToJson(r));
  store::Statement st(held.db(),
               "INSERT INTO repairs(id,status,created_at,updated_at,deleted,data) VALUES(?,?,?,?,?,?)\n"
               "\t\tON CONFLICT(id) DO UPDATE SET status=excluded.status, updated_at=excluded.updated_at, "
               "deleted=excluded.deleted, data=excluded.data");
  st.bind(1, r.ID).bind(2, r.Status).bind(3, r.CreatedAt).bind(4, r.UpdatedAt);
  st.bind(5, static_cast<std::int64_t>(r.Deleted ? 1 : 0)).bind(6, data);
  if (auto done = st.run(); !done) return std::unexpected(done.error());
  // Looked up by id because an upsert that updates does not set SQLite's last insert rowid.
  store::Statement rowid(held.db(), "SELECT rowid FROM repairs WHERE id=?");
  rowid.bind(1, r.ID);
  const std::int64_t row = rowid.step() ? rowid.integer(0) : 0;
  // Handed back or deleted: the customer's secret goes in the same commit.
  if (!keepsUnlockCode(r))
    if (auto erased = eraseUnlockCode(held, r.ID); !erased) return std::unexpected(erased.error());
  if (auto q = store::enqueue(held, "repair", r.ID, data, r.Deleted, r.UpdatedAt); !q)
    return std::unexpected(q.error());
  return row;
}

Status save(const store::Store::Held& held, Repair& r) {
  store::Transaction tx(held.db());
  if (!tx.begun()) return tx.begun();
  auto row = writeRepair(held, r);
  if (!row) return std::unexpected(row.error());
  if (auto done = tx.commit(); !done) return done;
  remember(held.store(), held, r, *row);
  return {};
}

Result<RepairAnswer> GetRepair(store::Store& store, const std::string& id) {
  store::Store::Held held = store.lock();
  auto r = get(held, id);
  if (!r) return std::unexpected(r.error());
  RepairAnswer a = answerWith(held, std::move(*r));
  // Read under the same lock as the record, so no pick-up can come between the two.
  if (keepsUnlockCode(a.repair)) a.unlockCode = unlockCodeOf(held, id);
  return a;
}

}  // namespace norvane::domain
