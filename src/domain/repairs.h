// Reading and writing repair records: the steps every repair operation is
// built from. Helpers taking a store::Store::Held run under the caller's lock.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "domain/repair_record.h"
#include "store/store.h"
#include "base/times.h"

namespace norvane::domain {

// The client's time of an action when it parses (RFC 3339 with a zone) and
// lies within the seven days before now, both ends included; else now.
Seconds actionTime(const std::string& at);

// The next reference: prefix, "-", the counter of at least four digits.
// Part of the caller's transaction.
Result<std::string> nextRef(const store::Store::Held& held, const std::string& prefix);

// The stored record (deleted ones too), or "REPAIR_NOT_FOUND", or the
// database's error.
Result<Repair> get(const store::Store::Held& held, const std::string& id);

// Stamps updatedAt, writes the row and queues the record, inside a
// transaction the caller has opened; a record picked up or deleted loses
// its unlock code in the same step. Returns the row's rowid.
Result<std::int64_t> writeRepair(const store::Store::Held& held, Repair& r);

// writeRepair in its own transaction, then the in-memory model follows.
// On failure nothing is stored, queued or remembered.
Status save(const store::Store::Held& held, Repair& r);

// The stored record with its unlock code, the one answer that carries it
// (takes the lock).
Result<RepairAnswer> GetRepair(store::Store& store, const std::string& id);

}  // namespace norvane::domain
