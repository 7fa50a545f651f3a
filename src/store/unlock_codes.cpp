/*
 * Keeps customers' unlock codes in a table of their own, one row per repair, through the
 * connection of the lock the caller holds. The rule for which repairs may have a code exists
 * twice, as a C++ test and as the SQL of the sweep, and both must change together.
 */
#include "store/unlock_codes.h"

#include "store/sql.h"
#include "store/text.h"

namespace norvane::store {

bool keepsUnlockCode(const Repair& r) { return !r.Deleted && r.Status != "PICKED_UP"; }

Result<std::string> cleanUnlockCode(const std::string& code) {
  std::string kept = trimSpace(code);
  // The limit counts bytes after trimming, so an accented letter in UTF-8 uses two or more.
  if (kept.size() > kMaxUnlockCodeBytes) return err(kUnlockCodeTooLong);
  return kept;
}

Status setUnlockCode(const Store::Held& held, const std::string& repairId, const std::string& code) {
  // An empty code deletes the row, so no blank code is stored here.
  if (code.empty()) return eraseUnlockCode(held, repairId);
  Statement st(held.db(),
               "INSERT INTO unlock_codes(repair_id,code) VALUES(?,?) ON CONFLICT(repair_id) DO UPDATE SET "
               "code=excluded.code");
  st.bind(1, repairId).bind(2, code);
  return st.run();
}

Status eraseUnlockCode(const Store::Held& held, const std::string& repairId) {
  Statement st(held.db(), "DELETE FROM unlock_codes WHERE repair_id=?");
  st.bind(1, repairId);
  return st.run();
}

std::optional<std::string> unlockCodeOf(const Store::Held& held, const std::string& repairId) {
  Statement st(held.db(), "SELECT code FROM unlock_codes WHERE repair_id=?");
  st.bind(1, repairId);
  // A failed read also ends here and looks like no code.
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

Status sweepUnlockCodes(const Store::Held& held) {
  // NOT EXISTS also catches codes whose repair row is gone.
  return execScript(held.db(),
                    "DELETE FROM unlock_codes WHERE NOT EXISTS (SELECT 1 FROM repairs WHERE "
                    "repairs.id=unlock_codes.repair_id AND repairs.deleted=0 AND repairs.status<>'PICKED_UP')");
}

}  // namespace norvane::store
