/*
 * Stores a checked push in one transaction: the device row is updated, the items are upserted,
 * then the items set aside are inserted. writePush first sends the items as one batch. When
 * PostgreSQL refuses that for its data, the transaction is run again with each item behind its own
 * savepoint, and those refused join the ones set aside. Rows travel as one JSON parameter, built
 * by recordRows, which gives the data back to the items so that the second pass can send them
 * again.
 */
#include "cloud/push_writer.h"

#include <optional>

#include "cloud/answers.h"

namespace norvane::cloud {
namespace {

constexpr std::string_view kStoreFailed = "STORE_FAILED";

// The device is written first: its row lock orders this push against a pair
// that would retire it, and a retired device stops the push before it
// writes anything.
constexpr pg::Statement kTouchDevice{
    "push_device",
    "UPDATE devices SET last_push_at = $3, device_name = coalesce($4, device_name), os = coalesce($5, os), "
    "app_version = coalesce($6, app_version) "
    "WHERE shop_id = $1 AND token_hash = $2 AND retired_at IS NULL RETURNING 1"};

// One statement for the whole batch, its rows read from one JSON parameter.
constexpr pg::Statement kUpsert{
    "push_records",
    "INSERT INTO records AS r (shop_id, kind, local_id, at, deleted, data, received_at, ref, status, "
    "customer_phone, customer_name, technician, price, paid, created_at, updated_at) "
    "SELECT $1, x.kind, x.local_id, x.at, x.deleted, x.data, $2::timestamptz, x.ref, x.status, x.customer_phone, "
    "x.customer_name, x.technician, x.price, x.paid, x.created_at, x.updated_at "
    "FROM json_to_recordset($3::json) AS x(kind text, local_id text, at timestamptz, deleted boolean, data jsonb, "
    "ref text, status text, customer_phone text, customer_name text, technician text, price bigint, paid bigint, "
    "created_at timestamptz, updated_at timestamptz) "
    "ON CONFLICT (shop_id, kind, local_id) DO UPDATE SET at = excluded.at, deleted = excluded.deleted, "
    "data = excluded.data, received_at = excluded.received_at, ref = excluded.ref, status = excluded.status, "
    "customer_phone = excluded.customer_phone, customer_name = excluded.customer_name, "
    "technician = excluded.technician, price = excluded.price, paid = excluded.paid, "
    "created_at = excluded.created_at, updated_at = excluded.updated_at "
    "WHERE r.at < excluded.at OR (r.at = excluded.at AND (r.deleted, r.data) IS DISTINCT FROM "
    "(excluded.deleted, excluded.data))"};

// The hash of the item's text is the key within a shop, so a push sent again adds no second row,
// and the first row keeps its received_at and reason.
constexpr pg::Statement kSetAside{
    "push_rejected",
    "INSERT INTO rejected (shop_id, received_at, reason, kind, local_id, item, item_hash) "
    "SELECT $1, $2::timestamptz, x.reason, x.kind, x.local_id, x.item, sha256(convert_to(x.item, 'UTF8')) "
    "FROM json_to_recordset($3::json) AS x(reason text, kind text, local_id text, item text) "
    "ON CONFLICT (shop_id, item_hash) DO NOTHING"};

// JSON null reaches the statement as SQL NULL, as json_to_recordset reads it.
template <class T>
json::Value orNull(const std::optional<T>& v) {
  return v ? json::Value(*v) : json::Value(nullptr);
}

// Chosen over the template for times, so that they go out as text a timestamptz column can read.
json::Value orNull(const std::optional<Micros>& v) { return v ? json::Value(formatUtc(*v)) : json::Value(nullptr); }

// The rows of items as the upsert reads them; their data moves.
std::string recordRows(std::vector<PushItem>& items, std::size_t from, std::size_t to) {
  json::Value rows = json::Value::array();
  for (std::size_t i = from; i < to; ++i) {
    PushItem& p = items[i];
    json::Value row = json::Value::object();
    // The keys must match the column names in kUpsert's recordset: PostgreSQL ignores a key it
    // does not find there and leaves a column without a key null, with no error.
    row["kind"] = p.kind;
    row["local_id"] = p.localId;
    row["at"] = formatUtc(p.at);
    row["deleted"] = p.deleted;
    row["data"] = std::move(p.data);
    row["ref"] = orNull(p.ref);
    row["status"] = orNull(p.status);
    row["customer_phone"] = orNull(p.customerPhone);
    row["customer_name"] = orNull(p.customerName);
    row["technician"] = orNull(p.technician);
    row["price"] = orNull(p.price);
    row["paid"] = orNull(p.paid);
    row["created_at"] = orNull(p.createdAt);
    row["updated_at"] = orNull(p.updatedAt);
    rows.push_back(std::move(row));
  }
  // The text must be made before the data goes back, as the rows hold it until then. Rows count
  // from 0 whatever the range: with from 3 and to 4, item 3 is rows[0].
  std::string text = json::dump(rows);
  // The data went into the text; the item keeps it for a second pass.
  for (std::size_t i = from; i < to; ++i) items[i].data = std::move(rows[i - from]["data"]);
  return text;
}

std::string setAsideRows(const std::vector<SetAside>& items) {
  json::Value rows = json::Value::array();
  for (const SetAside& s : items) {
    json::Value row = json::Value::object();
    row["reason"] = s.reason;
    row["kind"] = orNull(s.kind);
    row["local_id"] = orNull(s.localId);
    // Already JSON text, stored as a string: the dump escapes it once more and PostgreSQL undoes
    // that, so the column gets the text as it was.
    row["item"] = s.item;
    rows.push_back(std::move(row));
  }
  return json::dump(rows);
}

// Whether a failed statement was refused for what it carried (a value out
// of range, a rule of the schema, a limit), rather than for a passing
// reason: then each item is tried on its own.
bool refusedForItsData(const pg::Failure& f) {
  // Without a five-character SQLSTATE there is nothing to judge by, and the failure counts as a
  // passing one.
  if (f.unavailable || f.sqlstate.size() != 5) return false;
  // The first two characters are the class: 22 is bad data, 23 a broken constraint, 54 a limit
  // exceeded. So 23514 (a check constraint) leads to the pass item by item, while 40P01 (a
  // deadlock) fails the push.
  const std::string cls = f.sqlstate.substr(0, 2);
  return cls == "22" || cls == "23" || cls == "54";
}

// Rebuilds the item from its checked parts, as the sender's own JSON is gone by now. It needs
// p.data, which recordRows has put back.
SetAside storeFailed(const PushItem& p) {
  json::Value item = json::Value::object();
  item["kind"] = p.kind;
  item["localId"] = p.localId;
  item["data"] = p.data;
  item["deleted"] = p.deleted;
  item["at"] = formatUtc(p.at);
  return SetAside{std::string(kStoreFailed), p.kind, p.localId, json::dump(item)};
}

}  // namespace

pg::Outcome<Answer> writePush(pg::Connection& c, const Device& device, Push push, Micros now) {
  const std::string at = formatUtc(now);
  const std::string tokenHash = pg::byteaParam(device.tokenHash);
  // Set inside the transaction and read after it, because the work given to pg::transaction can
  // return only success or a failure.
  std::optional<Answer> refused;
  std::vector<SetAside> failed;
  const auto attempt = [&](bool eachAlone) {
    failed.clear();
    return pg::transaction(c, [&](pg::Connection& t) -> pg::Done {
      auto touched = t.run(kTouchDevice, {device.shopId, tokenHash, at, push.deviceName, push.os, push.appVersion});
      if (!touched) return std::unexpected(touched.error());
      // No row matched: the device was retired after it was admitted. The work ends as a success
      // with nothing written, and the answer goes out through refused.
      if (touched->count() == 0) {
        auto a = retiredAnswer(t, device);
        if (!a) return std::unexpected(a.error());
        refused = *a;
        return {};
      }
      // The batch relies on readPush having left one item per (kind, local id): PostgreSQL refuses
      // an ON CONFLICT DO UPDATE that would change the same row twice in one statement.
      if (!eachAlone && !push.items.empty()) {
        if (auto r = t.run(kUpsert, {device.shopId, at, recordRows(push.items, 0, push.items.size())}); !r)
          return std::unexpected(r.error());
      }
      if (eachAlone) {
        for (std::size_t i = 0; i < push.items.size(); ++i) {
          // After an error PostgreSQL takes no more work in a transaction until it is rolled back,
          // wholly or to a savepoint. The savepoint limits the loss to this item.
          if (auto s = t.exec("SAVEPOINT item"); !s) return std::unexpected(s.error());
          auto r = t.run(kUpsert, {device.shopId, at, recordRows(push.items, i, i + 1)});
          // A failure that is not about the item's data ends the whole pass, so a lost connection
          // never marks an item as STORE_FAILED.
          if (!r && !refusedForItsData(r.error())) return std::unexpected(r.error());
          if (!r) {
            failed.push_back(storeFailed(push.items[i]));
            if (auto b = t.exec("ROLLBACK TO SAVEPOINT item"); !b) return std::unexpected(b.error());
          } else if (auto b = t.exec("RELEASE SAVEPOINT item"); !b) {
            return std::unexpected(b.error());
          }
        }
      }
      // A copy, so that push.setAside keeps its own count: the answer adds failed.size() to it
      // separately.
      std::vector<SetAside> aside = push.setAside;
      aside.insert(aside.end(), failed.begin(), failed.end());
      if (!aside.empty()) {
        if (auto r = t.run(kSetAside, {device.shopId, at, setAsideRows(aside)}); !r) return std::unexpected(r.error());
      }
      return {};
    });
  };
  pg::Done done = attempt(false);
  // The first pass was rolled back, so this one starts again from the device row. If one of 200
  // items breaks a constraint, the first pass stores none and the second stores the other 199.
  if (!done && refusedForItsData(done.error())) done = attempt(true);
  if (!done) return std::unexpected(done.error());
  if (refused) return *refused;
  json::Object o;
  o["ok"] = true;
  // With 5 items sent, 1 set aside by the checks and 1 refused by the database, push.accepted is 4
  // and the answer says 3 accepted and 2 rejected. The subtraction cannot go below zero, as failed
  // holds at most one entry per accepted item.
  o["accepted"] = push.accepted - failed.size();
  o["rejected"] = push.setAside.size() + failed.size();
  o["error"] = "";
  return okAnswer(o);
}

}  // namespace norvane::cloud
