// Pushes: each item kept whole by (shop, kind, local id) with the console's
// columns, the newest "at" winning whatever the order of arrival; items that
// can never be stored set aside while the rest is acknowledged; envelopes
// refused whole change nothing; a batch lands whole or not at all.
#include <future>
#include <mutex>

#include "cloud/pg_connection.h"
#include "cloud/push_fixture.h"
#include "support/process.h"

namespace norvane::cloud::testing {
namespace {

using namespace std::chrono_literals;
using norvane::testing::eventually;
using norvane::testing::PostgresServer;

// Calls the service's Sync directly against a real PostgreSQL server, then reads the tables back
// with SQL, so that a test checks both the reply and what was stored. SetUp makes one shop and
// pairs one PC with it; push sends items in that PC's envelope. The tests about waiting hold row
// locks on a second connection, push from another thread, and go on once the database shows that
// push waiting. Received times come from the fixture's clock, which moves when a test calls
// advance, so they can be compared exactly.
class CloudPush : public CloudService {
 protected:
  void SetUp() override {
    CloudService::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the pairing below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    shop = makeShop();
    pc = pairDevice(shop);
  }
  // The address matters to the limit on unknown tokens, which is counted per address; tests of
  // that limit pass their own.
  Answer push(const std::vector<json::Object>& items, const std::string& address = "192.0.2.10") {
    return service->Sync(envelope(pc, items), address);
  }
  std::string count(const std::string& table) { return sql("SELECT count(*) FROM " + table).one(); }
  // Polls until exactly n sessions of this database wait on a lock, and returns false after 20
  // seconds. The session holding the lock sits idle in its transaction, so it is not counted
  // itself.
  bool waitersReach(int n) {
    return eventually(
        [&] {
          return sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                     "AND wait_event_type = 'Lock'")
                     .one() == std::to_string(n);
        },
        20s);
  }

  // The shop's id, as stored in shop_id.
  std::string shop;
  // The token and fingerprint that go into every envelope made by push. Tests copy it and change
  // one member to play another PC.
  Paired pc;
};

// A repair fills the console's columns beside its JSON, while settings share the table and leave
// those columns null.
TEST_F(CloudPush, KeepsEachRecordWholeWithTheConsolesColumns) {
  domain::Repair r = repair(localId(1), "2026-03-01T08:30:00Z", "first");
  const json::Object item = repairItem(r);
  const Answer a = push({item, settingsItem("Atelier Centre", "2026-03-01T08:31:00Z")});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, acknowledged(2, 0));

  // The database compares the JSON itself: jsonb equality ignores key order and spacing, so "t"
  // means the same content, not the same text. The dump goes into a quoted SQL literal, so the
  // repair's texts must hold no single quote.
  const auto row = sql("SELECT shop_id, at, deleted, data = '" + json::dump(item["data"]) +
                       "'::jsonb, received_at, ref, status, customer_phone, customer_name, technician, price, paid, "
                       "created_at, updated_at FROM records WHERE kind = 'repair' AND local_id = '" + r.ID + "'")
                       .rows;
  ASSERT_EQ(row.size(), 1u);
  // Values come as text in the order of the SELECT. "at" is the item's 08:30, while received_at is
  // the fixture clock's 09:00; a mix-up of the two would show here.
  const std::vector<std::optional<std::string>> expected = {
      shop, "2026-03-01 08:30:00+00", "f", "t", "2026-03-01 09:00:00+00", r.Reference, "IN_PROGRESS",
      "0550123456", "Yacine Belkacem", "Karim", "8500", "2000", "2026-02-27 10:00:00+00", "2026-03-01 08:30:00+00"};
  EXPECT_EQ(row[0], expected);
  const auto settings = sql("SELECT data->>'storeName', at, ref, status, price, updated_at FROM records "
                            "WHERE kind = 'settings' AND local_id = 'main'")
                            .rows;
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0], (std::vector<std::optional<std::string>>{"Atelier Centre", "2026-03-01 08:31:00+00",
                                                                   std::nullopt, std::nullopt, std::nullopt,
                                                                   std::nullopt}));
  // The time of the push is the service's clock, not the 08:31 of the newest item.
  EXPECT_EQ(sql("SELECT last_push_at FROM devices").one(), "2026-03-01 09:00:00+00");
}

// The item is accepted although five of its members cannot fill their columns: a column that
// cannot be filled becomes null and does not cause a rejection.
TEST_F(CloudPush, ColumnsTheRepairLacksOrHasOfAnotherTypeStayEmpty) {
  domain::Repair r = repair(localId(2), "2026-03-01T08:30:00Z");
  json::Object item = repairItem(r);
  item["data"]["price"] = nullptr;
  item["data"]["amountPaid"] = "2000";
  item["data"]["status"] = 7;
  // The right type but no timestamp, so created_at has to stay null as well.
  item["data"]["createdAt"] = "hier";
  item["data"].erase("customerPhone");
  // Longer than the column keeps: the 300 characters are cut to 200 rather than refused.
  item["data"]["customerName"] = std::string(300, 'n');
  ASSERT_EQ(push({item}).body, acknowledged(1, 0));
  // concat_ws skips nulls, so each column is turned into '-' first; otherwise an empty column
  // would vanish from the list and the positions would shift.
  EXPECT_EQ(sql("SELECT concat_ws(',', coalesce(price::text, '-'), coalesce(paid::text, '-'), coalesce(status, '-'), "
                "coalesce(created_at::text, '-'), coalesce(customer_phone, '-'), length(customer_name)) FROM records")
                .one(),
            "-,-,-,-,-,200");
}

// Each case sends versions of one record in some order and expects the highest version to remain,
// however the batches were split or repeated.
TEST_F(CloudPush, TheNewestAtWinsWhateverTheOrderOfArrival) {
  const char* ats[] = {"2026-03-01T08:00:00Z", "2026-03-01T08:05:00Z", "2026-03-01T08:10:00Z"};
  // Version v carries both the time ats[v] and the notes "v" plus v, so the notes left in the
  // table tell which version won.
  auto version = [&](int id, int v) { return repairItem(repair(localId(id), ats[v], "v" + std::to_string(v))); };
  const struct {
    const char* what;
    std::vector<std::vector<int>> batches;  // versions, batch by batch
  } cases[] = {
      {"in order", {{0}, {1}, {2}}},
      {"reversed", {{2}, {1}, {0}}},
      {"mixed with repeats", {{1}, {2}, {0}, {2}, {1}}},
      {"the newest twice", {{2}, {2}}},
      {"all in one batch", {{0, 2, 1}}},
      {"the same batch again after a lost reply", {{0, 1}, {0, 1}, {2}, {0, 1}}},
  };
  int id = 100;
  for (const auto& c : cases) {
    // A new local id per case, starting at 101, keeps a case from meeting the record left by the
    // one before.
    ++id;
    for (const auto& batch : c.batches) {
      std::vector<json::Object> items;
      for (int v : batch) items.push_back(version(id, v));
      // Versions that lose to a newer one are still counted as accepted: in "reversed", versions 1
      // and 0 are acknowledged though version 2 stays.
      EXPECT_EQ(push(items).body, acknowledged(batch.size(), 0)) << c.what;
    }
    // The times in ats ascend, so the highest index sent is also the newest "at".
    int newest = 0;
    for (const auto& batch : c.batches)
      for (int v : batch) newest = std::max(newest, v);
    // Turns the pushed time into PostgreSQL's form: position 10 is the "T" and position 19 the
    // "Z", so "2026-03-01T08:10:00Z" becomes "2026-03-01 08:10:00+00".
    EXPECT_EQ(sql("SELECT data->>'notes' || ' ' || at FROM records WHERE local_id = '" + localId(id) + "'").one(),
              "v" + std::to_string(newest) + " " + std::string(ats[newest]).replace(10, 1, " ").replace(19, 1, "+00"))
        << c.what;
  }
  // One row per case: repeats and older versions must not add rows.
  EXPECT_EQ(count("records"), std::to_string(std::size(cases)));
}

// Covers the tie that the newest-wins rule leaves open: with equal times, different content
// replaces the stored record and identical content writes nothing.
TEST_F(CloudPush, AnEqualAtReplacesOtherContentAndLeavesTheSameAlone) {
  const domain::Repair r = repair(localId(3), "2026-03-01T08:00:00Z", "first save");
  ASSERT_EQ(push({repairItem(r)}).body, acknowledged(1, 0));
  // Without moving the clock, received_at would read 09:00 whether or not the second push wrote
  // the row.
  advance(1min);
  // The same again writes nothing: the time received stays.
  ASSERT_EQ(push({repairItem(r)}).body, acknowledged(1, 0));
  EXPECT_EQ(sql("SELECT received_at FROM records").one(), "2026-03-01 09:00:00+00");
  // A second save within the same second carries the same "at".
  ASSERT_EQ(push({repairItem(repair(localId(3), "2026-03-01T08:00:00Z", "second save"))}).body, acknowledged(1, 0));
  EXPECT_EQ(sql("SELECT data->>'notes' || ' ' || received_at FROM records").one(), "second save 2026-03-01 09:01:00+00");
}

TEST_F(CloudPush, DeletedRecordsAreKeptWithTheirFlag) {
  domain::Repair r = repair(localId(4), "2026-03-01T08:00:00Z");
  ASSERT_EQ(push({repairItem(r)}).body, acknowledged(1, 0));
  // A deletion travels as an ordinary newer version, so its time moves on to 08:20 along with the
  // flag.
  r.Deleted = true;
  r.UpdatedAt = "2026-03-01T08:20:00Z";
  ASSERT_EQ(push({repairItem(r)}).body, acknowledged(1, 0));
  // Joined to text, a boolean reads "true", not the "t" of a plain select. The reference shows
  // that the record's data survives the deletion.
  EXPECT_EQ(sql("SELECT deleted || ' ' || (data->>'deleted') || ' ' || (data->>'reference') FROM records").one(),
            "true true " + r.Reference);
}

// Every item a PC could send that can never be stored: kept aside with its
// reason, the batch acknowledged with the good items stored.
TEST_F(CloudPush, ItemsThatCanNeverBeStoredAreSetAsideAndTheBatchAcknowledged) {
  // The valid item that the cases below start from. Each changes one member of a copy, so the
  // reason given can only come from that member.
  const json::Object good = repairItem(repair(localId(5), "2026-03-01T08:00:00Z"));
  auto with = [&](const char* member, json::Object value) {
    json::Object o = good;
    o[member] = std::move(value);
    return o;
  };
  auto without = [&](const char* member) {
    json::Object o = good;
    o.erase(member);
    return o;
  };
  json::Object nulInText = good;
  // The explicit length keeps the NUL; built from the bare literal, the string would end after
  // "a". jsonb cannot store a NUL character, so such data can never go into records.
  nulInText["data"]["notes"] = std::string("a\0b", 3);
  json::Object nulInName = good;
  // The same inside a member's name, which a check of the values alone would miss.
  nulInName["data"][std::string("no\0te", 5)] = "x";
  // A repair's local id is exactly 24 lowercase hexadecimal digits, so 23, 25, capitals and "g"
  // all fail. A time must exist and end in "Z": February 30 fails, and so does the offset +01:00.
  const struct {
    std::string reason;
    json::Object item;
  } cases[] = {
      {"ITEM_NOT_OBJECT", 42},
      {"ITEM_NOT_OBJECT", "repair"},
      {"ITEM_NOT_OBJECT", nullptr},
      {"ITEM_NOT_OBJECT", json::Object::array()},
      {"KIND_UNKNOWN", without("kind")},
      {"KIND_UNKNOWN", with("kind", "customer")},
      {"KIND_UNKNOWN", with("kind", "REPAIR")},
      {"KIND_UNKNOWN", with("kind", 1)},
      {"LOCAL_ID_INVALID", without("localId")},
      {"LOCAL_ID_INVALID", with("localId", localId(6).substr(1))},
      {"LOCAL_ID_INVALID", with("localId", localId(6) + "0")},
      {"LOCAL_ID_INVALID", with("localId", "0000000000000000000000AB")},
      {"LOCAL_ID_INVALID", with("localId", "00000000000000000000000g")},
      {"LOCAL_ID_INVALID", with("localId", "main")},
      {"LOCAL_ID_INVALID", with("localId", 6)},
      {"LOCAL_ID_INVALID", [&] {
         // Settings have one local id, "main". Any other is refused here, just as "main" is
         // refused for a repair above.
         json::Object s = settingsItem("x", "2026-03-01T08:00:00Z");
         s["localId"] = "other";
         return s;
       }()},
      {"DATA_NOT_OBJECT", without("data")},
      {"DATA_NOT_OBJECT", with("data", "{\"id\":1}")},
      {"DATA_NOT_OBJECT", with("data", json::Object::array())},
      {"DATA_NOT_OBJECT", with("data", nullptr)},
      {"AT_INVALID", without("at")},
      {"AT_INVALID", with("at", "yesterday")},
      {"AT_INVALID", with("at", "2026-02-30T08:00:00Z")},
      {"AT_INVALID", with("at", "2026-03-01T09:00:00+01:00")},
      {"AT_INVALID", with("at", 1772355600)},
      {"DELETED_INVALID", with("deleted", "yes")},
      {"DELETED_INVALID", with("deleted", 1)},
      {"DATA_HOLDS_NUL", nulInText},
      {"DATA_HOLDS_NUL", nulInName},
  };
  std::vector<json::Object> items = {good};
  for (const auto& c : cases) items.push_back(c.item);
  const Answer a = push(items);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, acknowledged(1, std::size(cases)));
  EXPECT_EQ(count("records"), "1");
  // rejected_id follows the order of the items in the batch, which is what lets row i be compared
  // with case i.
  const auto rows = sql("SELECT reason, item FROM rejected ORDER BY rejected_id").rows;
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(*rows[i][0], cases[i].reason) << i;
    // Both sides are parsed before comparing, so key order and spacing do not count. For the last
    // two cases this also proves that the NUL is kept in the item set aside.
    EXPECT_EQ(json::Map::parse(*rows[i][1]), json::Map::parse(json::dump(cases[i].item))) << i;
  }
  // The worker's resend of the same batch keeps each item aside once.
  EXPECT_EQ(push(items).body, acknowledged(1, std::size(cases)));
  // Still one row per case after two pushes, not two.
  EXPECT_EQ(count("rejected"), std::to_string(std::size(cases)));
  EXPECT_EQ(sql("SELECT string_agg(DISTINCT shop_id, ',') FROM rejected").one(), shop);
  // What an item says of itself is kept when it is text.
  EXPECT_EQ(sql("SELECT kind || '/' || local_id FROM rejected WHERE reason = 'AT_INVALID' LIMIT 1").one(),
            "repair/" + localId(5));
}

// What concerns the whole envelope is refused, with status 200 so the
// worker shows the code, and nothing changes.
TEST_F(CloudPush, EnvelopesThatCannotBeTakenAreRefusedWhole) {
  const json::Object item = repairItem(repair(localId(7), "2026-03-01T08:00:00Z"));
  const std::string good = envelope(pc, {item});
  // Changes one thing in a valid envelope, so that the code returned belongs to that change.
  auto edited = [&](auto&& change) {
    json::Object o = json::parseWhole(good).value();
    change(o);
    return json::dump(o);
  };
  // The same item many times over: the limit counts items, not different records.
  std::vector<json::Object> tooMany(kMaxItems + 1, item);
  // The body must be one JSON object and nothing more, so half of it, two in a row, or one inside
  // an array are all refused. A fingerprint of the wrong type is a bad request, while an absent
  // one counts as a mismatch with the paired PC.
  const struct {
    std::string body, error;
  } cases[] = {
      {"", "BAD_REQUEST"},
      {"not json", "BAD_REQUEST"},
      {good.substr(0, good.size() / 2), "BAD_REQUEST"},
      {good + good, "BAD_REQUEST"},
      {"[" + good + "]", "BAD_REQUEST"},
      {"null", "BAD_REQUEST"},
      {std::string(100, '[') + std::string(100, ']'), "BAD_REQUEST"},
      {edited([](json::Object& o) { o.erase("token"); }), "TOKEN_MISSING"},
      {edited([](json::Object& o) { o["token"] = ""; }), "TOKEN_MISSING"},
      {edited([](json::Object& o) { o["token"] = 12345; }), "TOKEN_MISSING"},
      {edited([](json::Object& o) { o.erase("items"); }), "BAD_REQUEST"},
      {edited([&](json::Object& o) { o["items"] = item; }), "BAD_REQUEST"},
      {edited([](json::Object& o) { o["fingerprint"] = 5; }), "BAD_REQUEST"},
      {envelope(pc, tooMany), "TOO_MANY_ITEMS"},
      {edited([](json::Object& o) { o["token"] = "not-a-token-of-ours"; }), "TOKEN_UNKNOWN"},
      {edited([](json::Object& o) { o["fingerprint"] = std::string(64, 'e'); }), "FINGERPRINT_MISMATCH"},
      {edited([](json::Object& o) { o.erase("fingerprint"); }), "FINGERPRINT_MISMATCH"},
  };
  for (const auto& c : cases) {
    const Answer a = service->Sync(c.body, "192.0.2.10");
    EXPECT_EQ(a.status, 200) << c.body.substr(0, 80);
    EXPECT_EQ(a.body, "{\"ok\":false,\"error\":\"" + c.error + "\"}\n") << c.body.substr(0, 80);
  }
  EXPECT_EQ(count("records"), "0");
  EXPECT_EQ(count("rejected"), "0");
  // A refused push must not count as contact from the PC either, so last_push_at stays null.
  EXPECT_EQ(sql("SELECT count(*) FROM devices WHERE last_push_at IS NOT NULL").one(), "0");
  // 200 items are taken.
  std::vector<json::Object> full;
  // Exactly the limit, each with its own local id; one more was refused above.
  for (int i = 0; i < static_cast<int>(kMaxItems); ++i) full.push_back(repairItem(repair(localId(1000 + i), "2026-03-01T08:00:00Z")));
  EXPECT_EQ(push(full).body, acknowledged(kMaxItems, 0));
}

TEST_F(CloudPush, ARetiredTokenIsToldWhyAndWritesNothing) {
  const json::Object item = repairItem(repair(localId(8), "2026-03-01T08:00:00Z"));
  // Pairing a second PC with the shop retires the first one's token, which is why pc is refused on
  // the next line.
  const Paired next = pairDevice(shop, "new-pc");
  EXPECT_EQ(push({item}).body, "{\"ok\":false,\"error\":\"TOKEN_REPLACED\"}\n");
  EXPECT_EQ(service->Sync(envelope(next, {item}), "192.0.2.10").body, acknowledged(1, 0));
  // Set directly in the table: the code in the reply follows the stored reason, so REVOKED gives
  // TOKEN_REVOKED.
  ASSERT_TRUE(sql("UPDATE devices SET retired_at = now(), retired_reason = 'REVOKED' WHERE fingerprint = 'new-pc'").ok());
  EXPECT_EQ(service->Sync(envelope(next, {item}), "192.0.2.10").body, "{\"ok\":false,\"error\":\"TOKEN_REVOKED\"}\n");
  // The single record comes from the one push made while the new PC's token was valid.
  EXPECT_EQ(count("records"), "1");
}

// The push starts with a valid token and loses it before writing anything; it has to judge the
// token as it stands once the lock is released.
TEST_F(CloudPush, ATokenRetiredDuringThePushWritesNothing) {
  const json::Object item = repairItem(repair(localId(9), "2026-03-01T08:00:00Z"));
  auto blocker = pg::Connection::open(conninfo());
  ASSERT_TRUE(blocker);
  ASSERT_TRUE((*blocker)->exec("BEGIN"));
  // Holds the device's row, so the push stops there and cannot finish before the token is retired.
  ASSERT_TRUE((*blocker)->exec("SELECT 1 FROM devices FOR UPDATE"));
  // launch::async forces a thread of its own. A deferred call would not start before get(), and
  // the wait below would time out.
  auto pushed = std::async(std::launch::async, [&] { return push({item}); });
  ASSERT_TRUE(waitersReach(1));
  // Done in the transaction that holds the lock, so the waiting push goes on only after the
  // commit, when the retirement is visible.
  ASSERT_TRUE((*blocker)->exec("UPDATE devices SET retired_at = now(), retired_reason = 'REPLACED'"));
  ASSERT_TRUE((*blocker)->commit());
  EXPECT_EQ(pushed.get().body, "{\"ok\":false,\"error\":\"TOKEN_REPLACED\"}\n");
  EXPECT_EQ(count("records"), "0");
}

TEST_F(CloudPush, UnknownTokensAreLimitedPerAddress) {
  Paired stranger = pc;
  // Keeps the real fingerprint, so the token alone is what the service does not know.
  stranger.token = "guessed";
  const json::Object item = repairItem(repair(localId(10), "2026-03-01T08:00:00Z"));
  for (int i = 0; i < kUnknownTokens; ++i)
    EXPECT_EQ(service->Sync(envelope(stranger, {item}), "203.0.113.9").body,
              "{\"ok\":false,\"error\":\"TOKEN_UNKNOWN\"}\n");
  // Even the valid token is refused from this address now: once the limit is reached, it applies
  // to the address whatever token comes.
  const Answer limited = service->Sync(envelope(pc, {item}), "203.0.113.9");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body, "{\"ok\":false,\"error\":\"RATE_LIMITED\"}\n");
  // The neighbouring address has a count of its own and is not held back.
  EXPECT_EQ(push({item}, "203.0.113.10").body, acknowledged(1, 0));
  // Known tokens never count.
  for (int i = 0; i < kUnknownTokens + 5; ++i) ASSERT_EQ(push({item}, "192.0.2.99").status, 200);
}

TEST_F(CloudPush, ADatabaseOutOfReachAnswers503AndTheBatchComesAgain) {
  const json::Object item = repairItem(repair(localId(11), "2026-03-01T08:00:00Z"));
  ASSERT_TRUE(server().stop());
  const Answer down = push({item});
  // Started again before any check, since the counts below need the database.
  ASSERT_TRUE(server().start()) << server().error();
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body, "{\"ok\":false,\"error\":\"DATABASE_UNAVAILABLE\"}\n");
  EXPECT_EQ(count("records"), "0");
  // The same service object is used throughout, so it must reconnect by itself after the restart.
  EXPECT_EQ(push({item}).body, acknowledged(1, 0));
  EXPECT_EQ(count("records"), "1");
}

// The server goes away while the batch is half written: nothing of it
// stays, and the same batch sent again lands whole.
TEST_F(CloudPush, ABatchLandsWholeOrNotAtAll) {
  // An immediate stop ends the server without a clean shutdown and leaves recovery to the next
  // start; a fast one ends the sessions and rolls their transactions back. The batch must vanish
  // either way.
  for (auto how : {PostgresServer::Stop::Immediate, PostgresServer::Stop::Fast}) {
    SCOPED_TRACE(how == PostgresServer::Stop::Fast ? "fast" : "immediate");
    ASSERT_TRUE(sql("DELETE FROM records").ok());
    // Each way of stopping has its own hundred ids: 1900 to 1999 for immediate, 2900 to 2999 for
    // fast.
    const int last = how == PostgresServer::Stop::Fast ? 2999 : 1999;
    // The batch's last record exists already and is locked, so the batch
    // writes every other row, then waits.
    ASSERT_EQ(push({repairItem(repair(localId(last), "2026-03-01T07:00:00Z", "before"))}).body, acknowledged(1, 0));
    std::vector<json::Object> items;
    // The ids ascend up to the locked one, so the batch reaches it last whether it is written in
    // list order or in id order.
    for (int i = last - 99; i <= last; ++i) items.push_back(repairItem(repair(localId(i), "2026-03-01T08:00:00Z", "batch")));
    {
      // The inner block ends this connection and the finished push before the server is started
      // again.
      auto blocker = pg::Connection::open(conninfo());
      ASSERT_TRUE(blocker);
      ASSERT_TRUE((*blocker)->exec("BEGIN"));
      ASSERT_TRUE((*blocker)->exec("SELECT 1 FROM records FOR UPDATE"));
      auto pushed = std::async(std::launch::async, [&] { return push(items); });
      ASSERT_TRUE(waitersReach(1));
      ASSERT_TRUE(server().stop(how));
      const Answer a = pushed.get();
      EXPECT_EQ(a.status, 503) << a.body;
    }
    ASSERT_TRUE(server().start()) << server().error();
    // Only the record from before is left, with its old notes: the rows already written in the
    // open transaction are gone.
    EXPECT_EQ(count("records"), "1");
    EXPECT_EQ(sql("SELECT data->>'notes' FROM records").one(), "before");
    // The items' 08:00 is newer than the 07:00 of the record stored first, so all 100 rows end up
    // with the batch's notes.
    EXPECT_EQ(push(items).body, acknowledged(100, 0));
    EXPECT_EQ(sql("SELECT count(*) FROM records WHERE data->>'notes' = 'batch'").one(), "100");
  }
}

TEST_F(CloudPush, AnItemTheDatabaseRefusesIsSetAsideAndTheRestStored) {
  // A rule of the schema no check here knows of.
  ASSERT_TRUE(sql("ALTER TABLE records ADD CONSTRAINT no_thirteen CHECK (local_id <> '" + localId(13) + "')").ok());
  std::vector<json::Object> items;
  for (int i = 12; i <= 14; ++i) items.push_back(repairItem(repair(localId(i), "2026-03-01T08:00:00Z")));
  // One row failing in the database must not undo its neighbours: 12 and 14 are stored and 13 is
  // set aside.
  EXPECT_EQ(push(items).body, acknowledged(2, 1));
  // Local ids are hexadecimal, so 12 and 14 end in "0c" and "0e".
  EXPECT_EQ(sql("SELECT string_agg(right(local_id, 2), ',' ORDER BY local_id) FROM records").one(), "0c,0e");
  EXPECT_EQ(sql("SELECT reason || ' ' || local_id FROM rejected").one(), "STORE_FAILED " + localId(13));
}

TEST_F(CloudPush, ATokenWritesOnlyIntoItsOwnShop) {
  const Paired other = pairDevice(makeShop("other@example.com", "Annexe"), std::string(64, 'b'));
  // Both shops use the same local id at the same time, so the shop is all that keeps the two
  // records apart.
  const domain::Repair mine = repair(localId(20), "2026-03-01T08:00:00Z", "shop A");
  const domain::Repair theirs = repair(localId(20), "2026-03-01T08:00:00Z", "shop B");
  ASSERT_EQ(push({repairItem(mine)}).body, acknowledged(1, 0));
  ASSERT_EQ(service->Sync(envelope(other, {repairItem(theirs)}), "192.0.2.20").body, acknowledged(1, 0));
  // A newer record with shop A's token under the same local id changes only shop A's.
  ASSERT_EQ(push({repairItem(repair(localId(20), "2026-03-01T08:30:00Z", "shop A again"))}).body, acknowledged(1, 0));
  EXPECT_EQ(sql("SELECT data->>'notes' FROM records WHERE shop_id = '" + other.shop + "'").one(), "shop B");
  EXPECT_EQ(sql("SELECT data->>'notes' FROM records WHERE shop_id = '" + shop + "'").one(), "shop A again");
  // Shop B's token with shop A's fingerprint is still shop B's token: refused.
  Paired mixed = other;
  // The token decides the shop, and the fingerprint has to be the one paired with that token.
  mixed.fingerprint = pc.fingerprint;
  EXPECT_EQ(service->Sync(envelope(mixed, {repairItem(mine)}), "192.0.2.20").body,
            "{\"ok\":false,\"error\":\"FINGERPRINT_MISMATCH\"}\n");
}


// Several instances pushing overlapping batches of one shop at once, each
// in its own order: no push fails or waits on another forever, and every
// record ends at its newest version.
TEST_F(CloudPush, PushesAtOnceFromSeveralInstancesConverge) {
  // A second service on the same database, so the pushes cannot rely on a lock inside one process.
  auto second = openService(4);
  // 8 threads of 6 rounds make versions 0 to 47. The version is used as the minute of "at", so
  // threads times rounds must not exceed 60.
  constexpr int kIds = 100, kThreads = 8, kRounds = 6;
  std::vector<std::future<std::vector<std::string>>> runs;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop changes it while the threads run.
    runs.push_back(std::async(std::launch::async, [&, t] {
      std::vector<std::string> bodies;
      Service& s = t % 2 ? *second : *service;
      for (int round = 0; round < kRounds; ++round) {
        // Thread t's round r carries version t * kRounds + r of every id,
        // listed from a different starting id each time.
        std::vector<json::Object> items;
        const int version = t * kRounds + round;
        char at[32];
        std::snprintf(at, sizeof at, "2026-03-01T08:%02d:00Z", version);
        // Lists each of the 100 ids once, from a shifted start: thread 3 in round 2 sends version
        // 20 beginning at id 53. Pushes that locked rows in list order could therefore block each
        // other.
        for (int k = 0; k < kIds; ++k)
          items.push_back(repairItem(repair(localId((k + t * 13 + round * 7) % kIds), at, "v" + std::to_string(version))));
        bodies.push_back(s.Sync(envelope(pc, items), "192.0.2.10").body);
      }
      return bodies;
    }));
  }
  // A push that failed, for instance on a deadlock, would give another body here.
  for (auto& r : runs)
    for (const auto& body : r.get()) EXPECT_EQ(body, acknowledged(kIds, 0));
  // Version 47, from the last round of the last thread. It may arrive before older ones and must
  // still be what all 100 records hold.
  const int newest = kThreads * kRounds - 1;
  EXPECT_EQ(sql("SELECT count(*) FROM records WHERE data->>'notes' = 'v" + std::to_string(newest) + "'").one(),
            std::to_string(kIds));
}

// A failure of the database that is not the server being away is a fault of
// ours: the PC gets 503 (it keeps its rows), the operator a line without any
// secret.
TEST_F(CloudPush, ADatabaseFailureIsLoggedWithoutSecrets) {
  std::vector<std::string> lines;
  std::mutex mu;
  // A service of its own, so that its log can be caught. The callback refers to lines and mu,
  // which are declared first and so outlive it.
  auto logged = Service::Open(conninfo(), 2, ServiceOptions{.now = [this] { return now(); },
                                                            .log = [&](std::string_view line) {
                                                              std::lock_guard lock(mu);
                                                              lines.emplace_back(line);
                                                            }});
  // With the table renamed the server still answers but the write fails, which tells a database
  // error apart from a server that is away.
  ASSERT_TRUE(sql("ALTER TABLE records RENAME TO records_gone").ok());
  const json::Object item = repairItem(repair(localId(30), "2026-03-01T08:00:00Z"));
  const Answer a = logged->Sync(envelope(pc, {item}), "192.0.2.10");
  EXPECT_EQ(a.status, 503);
  ASSERT_EQ(lines.size(), 1u);
  // The line holds PostgreSQL's error code and message; 42P01 is its code for a table that does
  // not exist.
  EXPECT_EQ(lines[0], "sync: database error 42P01 relation \"records\" does not exist");
  EXPECT_EQ(lines[0].find(pc.token), std::string::npos);
  // The server being away is said by the 503 alone.
  ASSERT_TRUE(sql("ALTER TABLE records_gone RENAME TO records").ok());
  // The count of lines checked below must stay at one, so this second 503 adds nothing to the log.
  ASSERT_TRUE(server().stop());
  EXPECT_EQ(logged->Sync(envelope(pc, {item}), "192.0.2.10").status, 503);
  ASSERT_TRUE(server().start()) << server().error();
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(logged->Sync(envelope(pc, {item}), "192.0.2.10").body, acknowledged(1, 0));
}

}  // namespace
}  // namespace norvane::cloud::testing
