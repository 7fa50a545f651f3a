/*
 * Holds the records waiting to be sent, one row per kind and local id, so a newer version replaces
 * the one still waiting. takeBatch reads the oldest rows without removing them, and clearBatch
 * deletes them afterwards. The lock is released between the two, so a record may be queued again
 * meanwhile.
 */
#include "store/outbox.h"

#include "json/codec.h"
#include "store/sql.h"
#include "base/times.h"

namespace norvane::store {

// dataJson must already be valid JSON, as it goes in unescaped. Kind "settings", id "main" and
// data {} with no time give {"kind":"settings","localId":"main","data":{}}.
std::string outboxPayload(const std::string& kind, const std::string& localId,
                          const std::string& dataJson, bool deleted, const std::string& at) {
  // Built as text so the record goes in exactly as stored.
  std::string p = "{\"kind\":" + json::dump(json::Object(kind)) +
                  ",\"localId\":" + json::dump(json::Object(localId)) + ",\"data\":" + dataJson;
  if (deleted) p += ",\"deleted\":true";
  if (!at.empty()) p += ",\"at\":" + json::dump(json::Object(at));
  p += "}";
  return p;
}

Status enqueue(const Store::Held& held, const std::string& kind, const std::string& localId,
               const std::string& dataJson, bool deleted, const std::string& at) {
  // Replacing a waiting row also renews queued_at, which moves it behind rows queued earlier.
  Statement st(held.db(),
               "INSERT INTO outbox(k,kind,local_id,payload,queued_at) VALUES(?,?,?,?,?)\n"
               "\t\tON CONFLICT(k) DO UPDATE SET payload=excluded.payload, queued_at=excluded.queued_at");
  st.bind(1, kind + ":" + localId)
      .bind(2, kind)
      .bind(3, localId)
      .bind(4, outboxPayload(kind, localId, dataJson, deleted, at))
      .bind(5, nowISO());
  return st.run();
}

Status queueSettings(const Store::Held& held, const std::string& settingsJson) {
  return enqueue(held, "settings", "main", settingsJson, false, nowISO());
}

std::int64_t PendingCount(Store& store) {
  Store::Held held = store.lock();
  Statement st(held.db(), "SELECT COUNT(*) FROM outbox");
  // A count that cannot be read is also reported as 0.
  return st.step() ? st.integer(0) : 0;
}

std::vector<OutboxEntry> takeBatch(Store& store, int limit) {
  Store::Held held = store.lock();
  std::vector<OutboxEntry> out;
  Statement st(held.db(), "SELECT k, payload FROM outbox ORDER BY queued_at ASC LIMIT ?");
  st.bind(1, static_cast<std::int64_t>(limit));
  while (st.step()) out.push_back({st.text(0), st.text(1)});
  // A read that fails midway returns no entries rather than part of a batch.
  if (st.failed()) out.clear();
  return out;
}

Status clearBatch(Store& store, const std::vector<OutboxEntry>& batch) {
  Store::Held held = store.lock();
  Transaction tx(held.db());
  if (!tx.begun()) return tx.begun();
  // Matching the payload as well spares a row whose content was replaced after the batch was
  // taken, so the newer version is still sent.
  Statement st(held.db(), "DELETE FROM outbox WHERE k=? AND payload=?");
  for (const OutboxEntry& e : batch) {
    st.reset();
    st.bind(1, e.key).bind(2, e.payload);
    st.run();  // a row left behind is sent again, which the cloud accepts
  }
  return tx.commit();
}

std::string LastSyncAt(Store& store) { return store.KvGet("lastSyncAt"); }

Status setLastSync(Store& store) {
  Store::Held held = store.lock();
  return store.kvSet(held, "lastSyncAt", nowISO());
}

}  // namespace norvane::store
