// Making the store's records those of a backup: every repair row (deleted
// ones included) and the settings are replaced in one transaction, so a
// kill leaves either the old contents or the new ones, never a mix. The
// key-value entries (PIN, cloud token, guide) are the PC's, not the
// shop's history, and stay.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "domain/repair_record.h"
#include "domain/settings.h"
#include "store/store.h"

namespace norvane::domain {

// The number in a reference: the digits after its last "-", or 0.
std::int64_t referenceNumber(const std::string& reference);

// Takes the lock. The rows become exactly `repairs`, each stored as it
// stands (its updatedAt kept); the reference counter becomes the larger of
// the current one and the highest restored reference number, so a
// reference is never handed out twice; every record and the settings are
// queued for the cloud. The in-memory model is dropped and reloads on the
// next read. Unlock codes stay only for repairs restored open (the
// archive holds none). A record without an id, or two with one id, refuse the whole
// call with "BACKUP_INVALID"; any database failure rolls everything back.
Status ReplaceContents(store::Store& store, const Settings& settings, const std::vector<Repair>& repairs);

// The number of stored repair rows, deleted ones included (takes the lock);
// 0 when it cannot be read.
std::int64_t StoredRepairCount(store::Store& store);

}  // namespace norvane::domain
