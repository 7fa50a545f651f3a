// The one-way queue of records changed since the cloud last accepted them:
// one row per record (kind:localId) with the record's latest full state.
// enqueue and queueSettings run inside the caller's locked step; the other
// operations take the store lock themselves and must not be called while
// it is held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "store/store.h"

namespace norvane::store {

// The payload: {"kind", "localId", "data": the record's JSON, "deleted"
// (only when true), "at" (only when not empty)}.
std::string outboxPayload(const std::string& kind, const std::string& localId,
                          const std::string& dataJson, bool deleted, const std::string& at);

// Inserts or replaces the record's row (payload and queue time renewed).
Status enqueue(const Store::Held& held, const std::string& kind, const std::string& localId,
               const std::string& dataJson, bool deleted, const std::string& at);

// Queues the settings record (kind "settings", id "main", at = now).
Status queueSettings(const Store::Held& held, const std::string& settingsJson);

struct OutboxEntry {
  std::string key;
  std::string payload;  // JSON text of the payload above
};

// Number of records waiting; 0 when it cannot be read.
std::int64_t PendingCount(Store& store);

// Up to `limit` rows, oldest queue time first; empty when the read fails.
std::vector<OutboxEntry> takeBatch(Store& store, int limit);

// Deletes, in one transaction, each row of the batch whose payload is still
// the one that was taken: a record saved again since then keeps its row and
// goes out with the next push, even within the same second.
Status clearBatch(Store& store, const std::vector<OutboxEntry>& batch);

// The time of the last accepted push, or empty.
std::string LastSyncAt(Store& store);

// Records now as the time of the last accepted push.
Status setLastSync(Store& store);

}  // namespace norvane::store
