// The in-memory model of live repairs follows every save, and another
// connection's commits.
#include <gtest/gtest.h>

#include "support/repair_calls.h"
#include "store/editing.h"
#include "store/intake.h"

namespace norvane::repairtest {
namespace {

// Gives "id:status" for each live repair, in the order allRepairs returns them. The strings are
// built while held is alive, because the pointers lead into the store's model and the lock ends
// when the function returns.
std::vector<std::string> ids(store::Store& st) {
  store::Store::Held held = st.lock();
  std::vector<std::string> out;
  for (const store::LiveRepair* r : st.allRepairs(held)) out.push_back(r->repair.ID + ":" + r->repair.Status);
  return out;
}

TEST(LiveModel, FollowsSavesAndOtherConnections) {
  LiveServer s;
  // a is taken in two hours back, so b, taken in now, must sort ahead of it; two intakes at the
  // same moment would leave the order open.
  const std::string a = intake(s, {{"at", nowMinus(std::chrono::hours{2})}})["id"];
  EXPECT_EQ(ids(s.store()), std::vector<std::string>{a + ":DEPOSITED"});
  const std::string b = intake(s)["id"];
  act(s, "POST", a, "status", {{"status", "COMPLETED"}});
  EXPECT_EQ(ids(s.store()), (std::vector<std::string>{b + ":DEPOSITED", a + ":COMPLETED"})) << "newest first";
  act(s, "DELETE", b, "");
  EXPECT_EQ(ids(s.store()), std::vector<std::string>{a + ":COMPLETED"});

  // Another process writes the same file: the model reloads.
  sqlite3* other = nullptr;
  {
    // The path comes from the store's own connection, so both connections work on one file. The
    // block gives the lock back before ids() asks for it again.
    store::Store::Held held = s.store().lock();
    other = testing::openEncrypted(sqlite3_db_filename(held.db(), "main"), testing::kTestKey, SQLITE_OPEN_READWRITE);
  }
  ASSERT_NE(other, nullptr);
  // The status changes in the JSON and, through the UPDATE, in the column as well, so the two
  // agree whichever one is read.
  const std::string edited = R"({"id":")" + a + R"(","reference":"TR-0001","deviceModel":"X","issue":"Y","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"UNPAID","costs":[],"payments":[],"history":[],"statusChangedAt":"2026-12-01T10:00:00Z","createdAt":"2026-12-01T10:00:00Z","updatedAt":"2026-12-01T10:00:00Z"})";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(other, "UPDATE repairs SET status='QUEUED', data=? WHERE id=?", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, edited.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, a.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  // The statement has to be finalized first: sqlite3_close refuses a connection that still has
  // one.
  sqlite3_finalize(st);
  sqlite3_close(other);
  EXPECT_EQ(ids(s.store()), std::vector<std::string>{a + ":QUEUED"});
}

TEST(LiveModel, AFailedWriteChangesNothing) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 1000}})["id"];
  {
    store::Store::Held held = s.store().lock();
    s.store().allRepairs(held);  // loaded
    // Intake has already queued a row for this repair, so the payment updates that row and sets
    // the trigger off; a plain insert would pass it by.
    store::execScript(held.db(),
                      "CREATE TRIGGER full BEFORE UPDATE ON outbox BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  const std::string before = queued(s, id);
  Reply r = act(s, "POST", id, "payments", {{"amount", 300}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["message"], "database or disk is full");
  Json v = act(s, "GET", id, "").json();
  EXPECT_EQ(v["amountPaid"], 0) << "the repair row was rolled back with the outbox row";
  EXPECT_EQ(queued(s, id), before);
  store::Store::Held held = s.store().lock();
  EXPECT_EQ(s.store().allRepairs(held).front()->repair.AmountPaid, 0) << "memory follows only committed writes";
}

}  // namespace
}  // namespace norvane::repairtest
