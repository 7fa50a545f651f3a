#include "domain/unlock_codes.h"

#include "store/sql.h"
#include "base/text.h"

namespace norvane::domain {

bool keepsUnlockCode(const Repair& r) { return !r.Deleted && r.Status != "PICKED_UP"; }

Result<std::string> cleanUnlockCode(const std::string& code) {
  std::string kept = trimSpace(code);
  if (kept.size() > kMaxUnlockCodeBytes) return err(kUnlockCodeTooLong);
  return kept;
}

// A code about to be removed or overwritten is said to the store before
// the statement runs: outside a transaction that statement is its own
// commit, and the log must go with it.
Status setUnlockCode(const store::Store::Held& held, const std::string& repairId, const std::string& code) {
  if (code.empty()) return eraseUnlockCode(held, repairId);
  // Only a different code erases the one before it.
  if (auto before = unlockCodeOf(held, repairId); before && *before != code) held.store().eraseLogAfterCommit(held);
  store::Statement st(held.db(),
               "INSERT INTO unlock_codes(repair_id,code) VALUES(?,?) ON CONFLICT(repair_id) DO UPDATE SET "
               "code=excluded.code");
  st.bind(1, repairId).bind(2, code);
  return st.run();
}

Status eraseUnlockCode(const store::Store::Held& held, const std::string& repairId) {
  // Every later save of a picked-up repair comes here: only a code that is
  // there costs a checkpoint.
  if (!unlockCodeOf(held, repairId)) return {};
  held.store().eraseLogAfterCommit(held);
  store::Statement st(held.db(), "DELETE FROM unlock_codes WHERE repair_id=?");
  st.bind(1, repairId);
  return st.run();
}

std::optional<std::string> unlockCodeOf(const store::Store::Held& held, const std::string& repairId) {
  store::Statement st(held.db(), "SELECT code FROM unlock_codes WHERE repair_id=?");
  st.bind(1, repairId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

Status sweepUnlockCodes(const store::Store::Held& held) {
  constexpr char kUnkept[] =
      " FROM unlock_codes WHERE NOT EXISTS (SELECT 1 FROM repairs WHERE repairs.id=unlock_codes.repair_id AND "
      "repairs.deleted=0 AND repairs.status<>'PICKED_UP')";
  {
    // Finished before the deletion: a read still open here would keep the
    // checkpoint after it waiting on this very connection.
    store::Statement any(held.db(), std::string("SELECT 1") + kUnkept + " LIMIT 1");
    if (!any.step()) return any.failed() ? Status(std::unexpected(any.error())) : Status{};
  }
  held.store().eraseLogAfterCommit(held);
  return store::execScript(held.db(), (std::string("DELETE") + kUnkept).c_str());
}

}  // namespace norvane::domain
