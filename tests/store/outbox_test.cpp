/*
 * Checks a queue table that holds one row per changed record. Queuing puts the record's newest
 * state in its row, takeBatch copies out the oldest rows without removing them, and clearBatch
 * deletes those of the batch that were not queued again since. The fixture's helpers take the lock
 * themselves and drop it before the next queue call runs.
 */
#include "store/outbox.h"

#include <gtest/gtest.h>

#include <set>

#include "store/sql.h"
#include "base/times.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::store {
namespace {

using store::Store;

class Outbox : public ::testing::Test {
 protected:
  void SetUp() override {
    db = testing::openStore(dir.file("norvane.db"));
    ASSERT_TRUE(db);
  }
  void queue(const std::string& id, const std::string& data, bool deleted = false) {
    Store::Held held = db->lock();
    // A failed ASSERT ends this helper only; the test that called it runs on, though it is marked
    // as failed.
    ASSERT_TRUE(enqueue(held, "repair", id, data, deleted, "2026-12-01T10:00:00Z"));
  }
  void setQueuedAt(const std::string& key, const std::string& at) {
    Store::Held held = db->lock();
    store::Statement st(held.db(), "UPDATE outbox SET queued_at=? WHERE k=?");
    st.bind(1, at).bind(2, key);
    ASSERT_TRUE(st.run());
  }
  // Members are destroyed in reverse order, so db lets go of the store before dir goes.
  testing::TempDir dir;
  std::shared_ptr<Store> db;
};

TEST(OutboxPayload, MembersInOrderOptionalOnesLeftOut) {
  struct Case {
    bool deleted;
    const char* at;
    const char* want;
  };
  const Case cases[] = {
      {false, "", R"({"kind":"repair","localId":"a1","data":{"id":"a1"}})"},
      {true, "2026-12-01T10:00:00Z",
       R"({"kind":"repair","localId":"a1","data":{"id":"a1"},"deleted":true,"at":"2026-12-01T10:00:00Z"})"},
      {false, "2026-12-01T10:00:00Z", R"({"kind":"repair","localId":"a1","data":{"id":"a1"},"at":"2026-12-01T10:00:00Z"})"},
  };
  // deleted is written only when true and at only when not empty, so the first case has neither.
  // Comparing the whole text also fixes the order of the members.
  for (const Case& c : cases)
    EXPECT_EQ(outboxPayload("repair", "a1", R"({"id":"a1"})", c.deleted, c.at), c.want);
}

TEST_F(Outbox, OneRowPerRecordWithTheLatestState) {
  queue("a1", R"({"v":1})");
  queue("a1", R"({"v":2})");
  queue("b2", R"({"v":1})", true);
  EXPECT_EQ(PendingCount(*db), 2);
  auto batch = takeBatch(*db, 200);
  ASSERT_EQ(batch.size(), 2u);
  // Both rows carry the same stamp, so their order in the batch is left open and the payloads are
  // looked up in a set.
  std::set<std::string> payloads;
  for (auto& e : batch) payloads.insert(e.payload);
  EXPECT_TRUE(payloads.count(R"({"kind":"repair","localId":"a1","data":{"v":2},"at":"2026-12-01T10:00:00Z"})"));
  EXPECT_TRUE(payloads.count(
      R"({"kind":"repair","localId":"b2","data":{"v":1},"deleted":true,"at":"2026-12-01T10:00:00Z"})"));
  EXPECT_EQ(PendingCount(*db), 2) << "taking a batch leaves the rows";
}

TEST_F(Outbox, BatchesTakeTheOldestFirst) {
  for (int i = 0; i < 250; ++i) queue("r" + std::to_string(i), "{}");
  // Row i gets an older stamp the larger i is.
  for (int i = 0; i < 250; ++i)
    setQueuedAt("repair:r" + std::to_string(i),
                formatISO(Seconds{std::chrono::seconds{1'800'000'000 - i * 60}}));
  // Stamps fall by 60 seconds per row, so r0 is the newest and r249 the oldest. 200 rows counted
  // down from r249 end at r50, and r0 to r49 stay behind.
  auto batch = takeBatch(*db, 200);
  ASSERT_EQ(batch.size(), 200u);
  EXPECT_EQ(batch.front().key, "repair:r249");
  EXPECT_EQ(batch.back().key, "repair:r50");
}

TEST_F(Outbox, ClearKeepsWhatWasQueuedAgainEvenWithinTheSameSecond) {
  queue("a1", R"({"v":1})");
  queue("b2", R"({"v":1})");
  auto batch = takeBatch(*db, 200);
  // queue() gives the row the same stamp as before, so time cannot tell the new state from the one
  // in the batch; a clear that went by key and time would lose v 2.
  queue("a1", R"({"v":2})");  // saved again while the batch was out
  ASSERT_TRUE(clearBatch(*db, batch));
  EXPECT_EQ(PendingCount(*db), 1);
  auto left = takeBatch(*db, 200);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].key, "repair:a1");
  EXPECT_NE(left[0].payload.find(R"("data":{"v":2})"), std::string::npos);
  ASSERT_TRUE(clearBatch(*db, left));
  EXPECT_EQ(PendingCount(*db), 0);
}

TEST_F(Outbox, EmptyQueueAndLastSync) {
  EXPECT_TRUE(takeBatch(*db, 200).empty());
  EXPECT_EQ(PendingCount(*db), 0);
  EXPECT_TRUE(clearBatch(*db, {}));
  EXPECT_EQ(LastSyncAt(*db), "");
  ASSERT_TRUE(setLastSync(*db));
  const std::string at = LastSyncAt(*db);
  ASSERT_EQ(at.size(), 20u);
  EXPECT_TRUE(parseISO(at));
}

}  // namespace
}  // namespace norvane::store
