// The unlock code a customer leaves with a device (a PIN, a password, or a
// pattern as its dot numbers, "1-5-9-6"): a secret of the customer, so it
// is kept apart from the repair record, in the table `unlock_codes` of the
// encrypted database. The record's JSON (its row, the outbox, the cloud,
// backups) never holds it, and the row goes as soon as the repair is
// picked up or deleted (the connection runs with secure_delete, so the
// freed bytes are zeroed too). A helper that erases or replaces a code
// has the write-ahead log folded into the file and emptied right after the
// commit (Store::eraseLogAfterCommit), so the old pages do not stay in
// the -wal either. Every helper here runs under the caller's lock and
// inside the caller's transaction.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.h"
#include "domain/repair_record.h"
#include "store/store.h"

namespace norvane::domain {

inline constexpr std::size_t kMaxUnlockCodeBytes = 64;
inline constexpr const char* kUnlockCodeTooLong = "UNLOCK_CODE_TOO_LONG";
// Asked to keep a code for a repair that no longer keeps one.
inline constexpr const char* kUnlockCodeNotKept = "UNLOCK_CODE_NOT_KEPT";

// A repair keeps a code while it is neither picked up nor deleted.
bool keepsUnlockCode(const Repair& r);

// The code as stored: trimmed; "UNLOCK_CODE_TOO_LONG" beyond 64 bytes
// (a cut code would open nothing, so it is refused, not cut).
Result<std::string> cleanUnlockCode(const std::string& code);

// Stores code for the repair, replacing any earlier one; an empty code
// erases it. The database's error on failure.
Status setUnlockCode(const store::Store::Held& held, const std::string& repairId, const std::string& code);

// Removes the repair's code, if any. The database's error on failure.
Status eraseUnlockCode(const store::Store::Held& held, const std::string& repairId);

// The repair's code, or nullopt when none is stored (or the read fails).
std::optional<std::string> unlockCodeOf(const store::Store::Held& held, const std::string& repairId);

// Removes every code whose repair is missing, deleted or picked up: after
// the rows were replaced without the helpers above (a restore), or written
// by another program.
Status sweepUnlockCodes(const store::Store::Held& held);

}  // namespace norvane::domain
