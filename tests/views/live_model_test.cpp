// The in-memory model of live repairs follows every save, and another
// connection's commits.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "support/repair_calls.h"
#include "domain/editing.h"
#include "domain/intake.h"
#include "domain/repairs.h"
#include "views/live_repairs.h"

namespace norvane::repairtest {
namespace {

// The id and status of each live repair in the order of the view, so one comparison covers which
// repairs are there, their state and their order.
std::vector<std::string> ids(store::Store& st) {
  store::Store::Held held = st.lock();
  std::vector<std::string> out;
  for (const views::LiveRepair* r : views::allRepairs(st, held)) out.push_back(r->repair.ID + ":" + r->repair.Status);
  return out;
}

// Everything the model holds of one repair, as text to compare.
std::string entryText(const views::LiveRepair& e) {
  const views::RepairFacts& f = e.facts;
  // A missing value prints as "-", so it cannot pass for a zero.
  auto opt = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  // The row number and the whole repair are part of the text, so a patch that keeps the right
  // facts on the wrong row still shows.
  std::string out = std::to_string(e.rowid) + " " + json::dump(domain::repairToJson(e.repair));
  out += " stage=" + std::to_string(static_cast<int>(f.stage)) + " done=" + std::to_string(f.done) +
         " open=" + std::to_string(f.open) + " costs=" + std::to_string(f.partsCost) + "/" +
         std::to_string(f.otherCost) + "/" + std::to_string(f.totalCost) + " margin=" + opt(f.margin) +
         " times=" + opt(f.created) + "/" + opt(f.completed) + "/" + opt(f.statusChanged) +
         " canonical=" + std::to_string(f.statusChangedCanonical) + " search=" + f.searchText +
         " customer=" + f.customerKey + " paid at";
  for (const auto& t : f.paymentTimes) out += " " + opt(t);
  return out;
}

std::vector<std::string> modelText(const std::vector<const views::LiveRepair*>& view) {
  std::vector<std::string> out;
  for (const views::LiveRepair* e : view) out.push_back(entryText(*e));
  return out;
}

// The marks beside a view, without the customers' numbers (which depend
// on the order keys came in): they are checked apart, against the keys.
std::vector<std::string> marksText(const std::vector<views::ViewMark>& marks) {
  std::vector<std::string> out;
  // Each mark is copied, so clearing the number changes the text only and not the model's own
  // mark.
  for (views::ViewMark m : marks) {
    m.customer = 0;
    out.push_back(std::to_string(m.createdHash) + " " + std::to_string(m.price) + " " + std::to_string(m.amountPaid) +
                  " " + std::to_string(m.totalCost) + "/" + std::to_string(m.partsCost) + " " + std::to_string(m.margin) +
                  " stage=" + std::to_string(static_cast<int>(m.stage)) + " " + std::to_string(m.hasPrice) +
                  std::to_string(m.hasMargin) + std::to_string(m.done) + std::to_string(m.paidInFull));
  }
  return out;
}

// Each mark is its entry's, and one number stands for one customer key
// (none for "name:"), below the bound.
void expectMarksOfTheView(store::Store& st, const store::Store::Held& held, const std::string& after) {
  const auto& view = views::allRepairs(st, held);
  const auto& marks = views::allMarks(st, held);
  // The loop below reads both lists by the same index, so it must not start on lists of different
  // lengths.
  ASSERT_EQ(marks.size(), view.size()) << "after " << after;
  std::map<std::uint32_t, std::string> keyOf;
  for (std::size_t i = 0; i < view.size(); ++i) {
    EXPECT_EQ(marks[i], views::markOf(*view[i])) << i << " after " << after;
    const std::uint32_t n = view[i]->facts.customer;
    // Zero is kept for repairs with neither phone nor name, and only for them; they are not one
    // customer and are left out of the pairing below.
    EXPECT_EQ(n == 0, view[i]->facts.customerKey == "name:") << "after " << after;
    // Numbers stay strictly below the bound, so an array of that size can be indexed by them.
    EXPECT_LT(n, views::customerBound(st, held));
    if (n == 0) continue;
    // The first repair with a number fixes its key; later ones with the same number must agree.
    auto [it, fresh] = keyOf.try_emplace(n, view[i]->facts.customerKey);
    EXPECT_EQ(it->second, view[i]->facts.customerKey) << "one number, one key, after " << after;
  }
  // This is the other direction: if numbers 3 and 5 both stood for one phone, the loop above would
  // pass, but the second insertion of the key fails here.
  std::set<std::string> keys;
  for (const auto& [n, key] : keyOf) EXPECT_TRUE(keys.insert(key).second) << key << ": one key, one number, after " << after;
}

// The store's model, patched save by save, against one loaded afresh.
void expectSameAsFreshLoad(store::Store& st, const std::string& after) {
  // The lock is held over both readings, so no save through the store can come between the patched
  // model and the fresh one.
  store::Store::Held held = st.lock();
  views::LiveRepairs fresh;
  EXPECT_EQ(modelText(views::allRepairs(st, held)), modelText(fresh.ordered(held.db()))) << "after " << after;
  // The marks call takes no connection: it gives what the ordered call above has loaded, so it has
  // to come second.
  EXPECT_EQ(marksText(views::allMarks(st, held)), marksText(fresh.marks())) << "after " << after;
  expectMarksOfTheView(st, held, after);
}

void otherConnectionWrites(LiveServer& s, const std::string& sql) {
  sqlite3* other = nullptr;
  {
    // The lock is needed only to learn the file's path. It is released at the end of this block,
    // before the other connection writes.
    store::Store::Held held = s.store().lock();
    other = testing::openEncrypted(sqlite3_db_filename(held.db(), "main"), testing::kTestKey, SQLITE_OPEN_READWRITE);
  }
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);
}

// Each step is a different kind of change, with creation times chosen to land at the front, in the
// middle, at the end and on a tie, since a patch has to find the very place a sorted load would
// give.
TEST(LiveModel, PatchedViewEqualsAFreshLoad) {
  LiveServer s;
  std::map<std::string, std::string> id;  // by name in the table below
  const std::string threeHoursAgo = nowMinus(std::chrono::hours{3});
  {
    store::Store::Held held = s.store().lock();
    // Without this the first comparison would load the model after the first intake, and that
    // intake would never be tested as a patch.
    views::allRepairs(s.store(), held);  // loaded before the first save, so every save patches it
  }
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"an intake now", [&] { id["now"] = intake(s)["id"]; }},
      {"an intake three hours ago", [&] { id["old"] = intake(s, {{"at", threeHoursAgo}})["id"]; }},
      {"an intake one hour ago", [&] { id["mid"] = intake(s, {{"at", nowMinus(std::chrono::hours{1})}})["id"]; }},
      {"an intake at the same time as another", [&] { id["twin"] = intake(s, {{"at", threeHoursAgo}})["id"]; }},
      {"an intake five days ago", [&] { id["oldest"] = intake(s, {{"at", nowMinus(std::chrono::hours{120})}})["id"]; }},
      {"a status change", [&] { EXPECT_EQ(act(s, "POST", id["old"], "status", {{"status", "IN_PROGRESS"}}).status, 200); }},
      {"a payment", [&] { EXPECT_EQ(act(s, "POST", id["mid"], "payments", {{"amount", 500}}).status, 200); }},
      {"an update", [&] { EXPECT_EQ(act(s, "PATCH", id["twin"], "", {{"deviceModel", "iPhone 12"}, {"price", 9000}}).status, 200); }},
      {"a cost", [&] { EXPECT_EQ(act(s, "POST", id["twin"], "costs", {{"type", "PART"}, {"amount", 2500}}).status, 200); }},
      {"a completion", [&] { EXPECT_EQ(act(s, "POST", id["now"], "status", {{"status", "COMPLETED"}}).status, 200); }},
      {"a delete", [&] { EXPECT_EQ(act(s, "DELETE", id["mid"], "").status, 200); }},
      {"a delete of the oldest", [&] { EXPECT_EQ(act(s, "DELETE", id["oldest"], "").status, 200); }},
      {"a deleted one restored", [&] {
         // The deleted repair is read back by its id and saved as live. The model has dropped it
         // by then, so the save must put it in again at its old place by time, not at the front.
         store::Store::Held held = s.store().lock();
         auto r = domain::get(held, id["mid"]);
         ASSERT_TRUE(r.has_value());
         r->Deleted = false;
         ASSERT_TRUE(domain::save(held, *r).has_value());
       }},
      {"an intake after a delete", [&] { id["after"] = intake(s, {{"at", nowMinus(std::chrono::hours{2})}})["id"]; }},
      {"another connection's commit", [&] {
         // This commit does not pass through a save, so patching cannot cover it; the two steps
         // after it check that patching goes on from the reloaded state.
         otherConnectionWrites(s, "UPDATE repairs SET deleted=1 WHERE id='" + id["twin"] + "'");
       }},
      {"an update after the reload", [&] { EXPECT_EQ(act(s, "POST", id["old"], "payments", {{"amount", 100}}).status, 200); }},
      {"an intake after the reload", [&] { id["last"] = intake(s)["id"]; }},
  };
  for (const auto& [name, step] : steps) {
    step();
    expectSameAsFreshLoad(s.store(), name);
  }
  store::Store::Held held = s.store().lock();
  // Five first intakes, less mid and oldest, make three; mid restored and "after" make five; twin
  // deleted and "last" added leave five.
  EXPECT_EQ(views::allRepairs(s.store(), held).size(), 5u) << "now, old, mid, after, last";
}

// Rows as a shop's years leave them, with odd ones among them: texts that
// are not JSON, members of the wrong type or in another case, repeated
// members, times not written as the store writes them, equal creation
// times, deleted rows.
void seedRows(store::Store& st, int n) {
  // They reach the reader in ways a save would not write them, and what is asked of them is only
  // that each way of loading reads them alike.
  const std::vector<std::string> odd = {
      "not json",
      "",
      "[1,2]",
      R"({"id":"w1","createdAt":5,"status":7,"price":"12","payments":{"amount":1}})",
      R"({"ID":"c1","Status":"COMPLETED","CreatedAt":"2026-11-02T09:00:00Z","PRICE":300,"Costs":[{"Type":"PART","AMOUNT":40}]})",
      R"({"id":"d1","status":"QUEUED","status":"IN_PROGRESS","createdAt":"2026-11-03T09:00:00Z"})",
      R"({"id":"t1","createdAt":"2026-11-01T10:00:00Z"} trailing)",
      R"({"id":"n1","status":"COMPLETED","statusChangedAt":"2026-11-01 10:00:00","completedAt":"2026-11-01T10:00:00+01:00","createdAt":"2026-11-01T10:00:00Z","price":1.5,"amountPaid":18446744073709551615,"costs":null,"payments":[{"amount":"x","receivedAt":"bad"},{"amount":-200,"receivedAt":"2026-11-04T10:00:00Z"}]})",
  };
  const std::vector<std::string> statuses = {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED", "LOST"};
  store::Store::Held held = st.lock();
  // All rows go in as one transaction, so they are committed together and not one by one.
  ASSERT_TRUE(store::execScript(held.db(), "BEGIN").has_value());
  for (int i = 0; i < n; ++i) {
    const std::string id = "row" + std::to_string(i);
    std::string data;
    // One row in seven takes an odd text, the texts in turn: rows 3, 10 and 17 take the first
    // three, and row 59 begins again with the first.
    if (i % 7 == 3) {
      data = odd[static_cast<std::size_t>(i / 7) % odd.size()];
    } else {
      domain::Repair r;
      r.ID = id;
      r.Reference = "TR-" + std::to_string(i);
      // Each fifth row has no name and each third no phone, so a row such as 15 has neither and
      // falls under the key "name:".
      r.CustomerName = i % 5 ? "Client " + std::to_string(i % 300) : "";
      // The phones repeat after 500 rows and the names after 300, so customers have several
      // repairs, far apart in the table.
      r.CustomerPhone = i % 3 ? "06" + std::to_string(10000000 + i % 500) : "";
      r.DeviceModel = i % 2 ? "Galaxy A52" : "iPhone 12 <Pro> & co";
      r.Issue = "Ecran cassé " + std::to_string(i);
      r.Status = statuses[static_cast<std::size_t>(i) % statuses.size()];
      // Each fourth row keeps no price at all, while row 9 gets a price of zero: the two must not
      // be taken for each other.
      if (i % 4) r.Price = 1000 * (i % 9);
      // There are only 97 different times, so dozens of rows share each one and the order among
      // equals has to come out the same however the load is divided.
      r.CreatedAt = formatISO(Seconds{std::chrono::seconds{1'780'000'000 + 3600 * (i % 97)}});
      r.StatusChangedAt = r.CreatedAt;
      // Rows have no payment, one of 100, or 100 and 200. The paid amount is raised along with
      // them, so it stays their sum, here 300 at most.
      for (int k = 0; k < i % 3; ++k) {
        r.Payments.push_back(domain::Payment{id + "p" + std::to_string(k), 100 * (k + 1), "CASH", "", r.CreatedAt});
        r.AmountPaid += 100 * (k + 1);
      }
      if (i % 2) r.Costs.push_back(domain::Cost{id + "c", i % 4 ? "PART" : "OTHER", "", 250, r.CreatedAt});
      r.History.push_back(domain::StatusEvent{id + "h", "", r.Status, "", r.CreatedAt});
      data = json::dump(domain::repairToJson(r));
    }
    // The status and time columns are the same on all rows, so what tells repairs apart has to
    // come from the document. Deletion is the exception: it is set in its column, for one row in
    // eleven.
    store::Statement ins(held.db(), "INSERT INTO repairs(id,status,created_at,updated_at,deleted,data) VALUES(?,'X','','',?,?)");
    ins.bind(1, id).bind(2, static_cast<std::int64_t>(i % 11 == 5 ? 1 : 0)).bind(3, data);
    ASSERT_TRUE(ins.run().has_value());
  }
  ASSERT_TRUE(store::execScript(held.db(), "COMMIT").has_value());
}

TEST(LiveModel, AParallelLoadGivesTheSerialModel) {
  LiveServer s;
  seedRows(s.store(), 4000);
  store::Store::Held held = s.store().lock();
  // One thread gives the reference that the parallel loads are measured against.
  views::LiveRepairs serial(1);
  const std::vector<std::string> expected = modelText(serial.ordered(held.db()));
  // Of 4000 rows 364 are deleted, so at most 3636 can be live. The bound makes sure that the
  // comparisons below are not between nearly empty lists.
  EXPECT_GT(expected.size(), 3000u);
  // 4000 does not divide by 3, so that load cannot have equal shares, and its joins fall at other
  // rows than with 2 or 8.
  for (unsigned threads : {2u, 3u, 8u, views::defaultLoadThreads()}) {
    views::LiveRepairs parallel(threads);
    EXPECT_EQ(modelText(parallel.ordered(held.db())), expected) << threads << " threads";
  }
}

// The file's path and the test key together let a load open the same encrypted database by itself.
std::string uriOf(const store::Store::Held& held) {
  return store::databaseURI(sqlite3_db_filename(held.db(), "main"), testing::kTestKey);
}

// Enough rows that a load reads them on connections of its own.
constexpr int kRowsForConnections = 6000;

TEST(LiveModel, ALoadOnConnectionsOfItsOwnGivesTheSerialModel) {
  LiveServer s;
  seedRows(s.store(), kRowsForConnections);
  store::Store::Held held = s.store().lock();
  views::LiveRepairs serial(1);
  const std::vector<std::string> expected = modelText(serial.ordered(held.db()));
  for (unsigned threads : {2u, 3u, 8u, views::defaultLoadThreads()}) {
    // Given the address as well as the threads, a load of this size can read on its own
    // connections; the rows, their order and their facts must not depend on that.
    views::LiveRepairs parallel(threads, uriOf(held));
    EXPECT_EQ(modelText(parallel.ordered(held.db())), expected) << threads << " threads";
    // The customers' numbers are left out of this text, since threads may meet the keys in another
    // order.
    EXPECT_EQ(marksText(parallel.marks()), marksText(serial.marks())) << threads << " threads";
  }
  EXPECT_EQ(modelText(views::allRepairs(s.store(), held)), expected) << "the store's own";
  // The numbers are therefore checked here by their rule: one for each key, below the bound.
  expectMarksOfTheView(s.store(), held, "a load on connections");
}

// Inside a read transaction the model is that transaction's state, even
// when another connection has committed since it began: the load then
// stays on the transaction's connection.
TEST(LiveModel, ALoadInsideATransactionReadsItsState) {
  LiveServer s;
  seedRows(s.store(), kRowsForConnections);
  store::Store::Held held = s.store().lock();
  std::vector<std::string> before;
  {
    // The state is fixed before the other connection writes, since the serial load already reads
    // inside this transaction. The block's end closes it, so the load after it sees the commit.
    const store::ReadTransaction oneState(held.db());
    views::LiveRepairs serial(1);
    before = modelText(serial.ordered(held.db()));
    sqlite3* other = testing::openEncrypted(sqlite3_db_filename(held.db(), "main"), testing::kTestKey, SQLITE_OPEN_READWRITE);
    ASSERT_NE(other, nullptr);
    // The commit has to succeed while the read transaction is open, which SQLite allows in WAL
    // mode. It marks each second row, so a load that read any part from the newer state would
    // differ at once.
    ASSERT_EQ(sqlite3_exec(other, "UPDATE repairs SET deleted=1 WHERE rowid % 2 = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // It gets the address and eight threads, all it needs for connections of its own, but those
    // would see the new commit; the result must still be the older state.
    views::LiveRepairs parallel(8, uriOf(held));
    EXPECT_EQ(modelText(parallel.ordered(held.db())), before);
  }
  views::LiveRepairs after(8, uriOf(held));
  // At most 5455 of the 6000 rows are live at first and the update leaves about half of them. Two
  // thirds is a loose bound because the rows deleted earlier are not spread evenly over odd and
  // even.
  EXPECT_LT(after.ordered(held.db()).size(), before.size() * 2 / 3) << "outside it, the commit is seen";
  // The store's own model must have noticed the commit as well, and not kept the state from before
  // it.
  EXPECT_EQ(modelText(views::allRepairs(s.store(), held)), modelText(after.ordered(held.db())));
}

TEST(LiveModel, FollowsSavesAndOtherConnections) {
  LiveServer s;
  const std::string a = intake(s, {{"at", nowMinus(std::chrono::hours{2})}})["id"];
  EXPECT_EQ(ids(s.store()), std::vector<std::string>{a + ":DEPOSITED"});
  // This second intake is two hours newer than the first, so it has to come before it in the view.
  const std::string b = intake(s)["id"];
  act(s, "POST", a, "status", {{"status", "COMPLETED"}});
  EXPECT_EQ(ids(s.store()), (std::vector<std::string>{b + ":DEPOSITED", a + ":COMPLETED"})) << "newest first";
  act(s, "DELETE", b, "");
  EXPECT_EQ(ids(s.store()), std::vector<std::string>{a + ":COMPLETED"});

  // Another process writes the same file: the model reloads.
  sqlite3* other = nullptr;
  {
    store::Store::Held held = s.store().lock();
    other = testing::openEncrypted(sqlite3_db_filename(held.db(), "main"), testing::kTestKey, SQLITE_OPEN_READWRITE);
  }
  ASSERT_NE(other, nullptr);
  // A whole document replaces the old one. The view's status is read from the repair, so changing
  // the column alone would not be enough for this test.
  const std::string edited = R"({"id":")" + a + R"(","reference":"TR-0001","deviceModel":"X","issue":"Y","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"UNPAID","costs":[],"payments":[],"history":[],"statusChangedAt":"2026-12-01T10:00:00Z","createdAt":"2026-12-01T10:00:00Z","updatedAt":"2026-12-01T10:00:00Z"})";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(other, "UPDATE repairs SET status='QUEUED', data=? WHERE id=?", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, edited.c_str(), -1, SQLITE_TRANSIENT);
  // SQLITE_TRANSIENT has SQLite copy the text when it is bound, so the statement does not depend
  // on the string afterwards.
  sqlite3_bind_text(st, 2, a.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  // The statement is finalized first because sqlite3_close refuses a connection that still has one
  // open.
  sqlite3_finalize(st);
  sqlite3_close(other);
  EXPECT_EQ(ids(s.store()), std::vector<std::string>{a + ":QUEUED"});
}

// A payment changes the repair and its outbox row together. When the second write fails, neither
// the file, the queue nor the model may keep any part of it.
TEST(LiveModel, AFailedWriteChangesNothing) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 1000}})["id"];
  {
    store::Store::Held held = s.store().lock();
    // The model must be in memory before the failure: loaded only afterwards, it would read the
    // right amount from the file and prove nothing.
    views::allRepairs(s.store(), held);  // loaded
    // The trigger is made after the intake and stops only updates of the outbox. ABORT undoes just
    // the failing statement, so the repair written before it comes back only if the whole
    // transaction is rolled back.
    store::execScript(held.db(),
                      "CREATE TRIGGER full BEFORE UPDATE ON outbox BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  // The queued entry is noted before the payment, to be compared with what is there after the
  // refusal.
  const std::string before = queued(s, id);
  Reply r = act(s, "POST", id, "payments", {{"amount", 300}});
  EXPECT_EQ(r.status, 400);
  // The database's own error text reaches the caller unchanged, with status 400.
  EXPECT_EQ(r.json()["message"], "database or disk is full");
  Json v = act(s, "GET", id, "").json();
  EXPECT_EQ(v["amountPaid"], 0) << "the repair row was rolled back with the outbox row";
  EXPECT_EQ(queued(s, id), before);
  store::Store::Held held = s.store().lock();
  EXPECT_EQ(views::allRepairs(s.store(), held).front()->repair.AmountPaid, 0) << "memory follows only committed writes";
}

}  // namespace
}  // namespace norvane::repairtest
