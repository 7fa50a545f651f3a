// The customer directory walks numbers and marks the model keeps for it;
// after saves, deletions and reloads it is still the directory worked out
// afresh from the stored rows, and its page is the page of the whole list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "domain/repair_record.h"
#include "base/text.h"
#include "support/db_helpers.h"
#include "support/repair_calls.h"
#include "views/customers.h"
#include "views/live_repairs.h"

namespace norvane::views {
namespace {

using repairtest::act;
using repairtest::intake;
using repairtest::LiveServer;
using repairtest::nowMinus;
using Row = std::tuple<std::string, std::string, std::int64_t, std::string>;  // last, phone, name, count

// The directory as the rule gives it, straight from the stored rows: group
// by phone (or "name:" and the lowered name), count, keep the name of the
// most recent repair, search, newest first.
std::vector<Row> recomputed(LiveServer& s, const std::string& q) {
  // One customer being gathered. The name is taken only from a row that moves the time forward,
  // while the count grows with each row of the key.
  struct Agg {
    std::string name, phone, last;
    std::int64_t n = 0;
  };
  std::map<std::string, Agg> byKey;
  std::vector<std::string> order;
  store::Store::Held held = s.store().lock();
  // The newest row of a key comes first and settles its name and time; the older rows after it
  // then only add to the count.
  store::Statement st(held.db(), "SELECT data FROM repairs WHERE deleted=0 ORDER BY created_at DESC");
  while (st.step()) {
    const domain::Repair r = domain::scanRepair(st.text(0));
    const std::string key = r.CustomerPhone.empty() ? "name:" + lowerText(r.CustomerName) : r.CustomerPhone;
    // A repair with neither phone nor name belongs to no customer and is left out, as the intake
    // "nobody" is.
    if (key == "name:") continue;
    // An existing entry is left as it is. A new one starts with an empty time, so its first dated
    // row passes the comparison below, and with a count of zero, raised just after.
    auto [it, fresh] = byKey.try_emplace(key, Agg{r.CustomerName, r.CustomerPhone, "", 0});
    ++it->second.n;
    // The times compare as text. A later row without a name moves the time but leaves the name
    // alone, so a key whose newest row is unnamed can end with an empty name.
    if (r.CreatedAt > it->second.last) {
      it->second.last = r.CreatedAt;
      if (!r.CustomerName.empty()) it->second.name = r.CustomerName;
    }
  }
  const std::string words = foldSearch(trimSpace(q));
  const std::string phone = normalizePhone(q);
  std::vector<Row> rows;
  for (const auto& [key, a] : byKey) {
    // An empty search keeps everyone. Otherwise the folded name must contain the words, or the
    // phone must contain the number typed, once that number has three characters or more.
    if (!words.empty() && foldSearch(a.name).find(words) == std::string::npos &&
        !(phone.size() >= 3 && a.phone.find(phone) != std::string::npos))
      continue;
    // The time goes in first, so the descending sort below puts the newest first; phone, count and
    // name then break ties.
    rows.emplace_back(a.last, a.phone, a.n, a.name);
  }
  // Rows of equal times come in no defined order: compared as sorted.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  return rows;
}

// Sorted, the rows can be compared with the recomputed ones whatever the order of ties; unsorted,
// they keep the directory's own order for the check on it.
std::vector<Row> asRows(const std::vector<Customer>& customers, bool sorted) {
  std::vector<Row> rows;
  for (const Customer& c : customers) rows.emplace_back(c.Last, c.Phone, c.Repairs, c.Name);
  if (sorted) std::sort(rows.begin(), rows.end(), std::greater<>());
  return rows;
}

// For each search the content, the order and the pages are checked in turn. The searches differ in
// case, accents, outer spaces and the form of a number.
void expectTheDirectoryOfTheRows(LiveServer& s, const std::string& after) {
  for (const std::string q : {"", "amine", "  SARA ", "élodie", "0551", "+213 551", "55"}) {
    const std::vector<Customer> got = Customers(s.store(), q);
    EXPECT_EQ(asRows(got, true), recomputed(s, q)) << "q '" << q << "' after " << after;
    const std::vector<Row> inOrder = asRows(got, false);
    // Only the times are compared, and strictly, so customers of equal times may stand in either
    // order.
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end(), [](const Row& a, const Row& b) {
      return std::get<0>(a) > std::get<0>(b);
    })) << "newest first, q '" << q << "' after " << after;
    // The pages include single rows, one far beyond the end and the pair 0/0. In each case the
    // paged call must give what cutting the whole list gives.
    for (auto [page, size] : {std::pair{1, 25}, {1, 1}, {2, 2}, {3, 2}, {40, 3}, {0, 0}})
      EXPECT_EQ(json::dump(CustomerPage(s.store(), q, page, size)), json::dump(customerPage(got, page, size)))
          << "page " << page << "/" << size << ", q '" << q << "' after " << after;
  }
}

// The steps build on each other and share the ids by nickname. The directory is checked after each
// one, so a failure names the change that broke it.
TEST(CustomerDirectory, StaysTheDirectoryOfTheStoredRows) {
  LiveServer s;
  std::map<std::string, std::string> id;
  auto take = [&](const std::string& name, const std::string& who, const std::string& phone, std::chrono::hours ago) {
    nlohmann::json body = {{"customerName", who}, {"at", nowMinus(ago)}};
    if (!phone.empty()) body["customerPhone"] = phone;
    id[name] = intake(s, body)["id"];
  };
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"intakes", [&] {
         // The same phone comes with and without spaces, and the same name in two cases without a
         // phone, so both kinds of key must gather more than one repair.
         take("amine1", "Amine", "0551234567", std::chrono::hours{50});
         take("amine2", "Amine B.", "0551 23 45 67", std::chrono::hours{20});
         take("sara1", "Sara", "", std::chrono::hours{40});
         take("sara2", "SARA", "", std::chrono::hours{10});
         take("elodie", "Élodie", "0770000000", std::chrono::hours{30});
         take("nobody", "", "", std::chrono::hours{5});
         take("omar", "Omar", "0660000001", std::chrono::hours{60});
         take("omar2", "", "0660000001", std::chrono::hours{55});
       }},
      {"the first load", [&] { (void)Customers(s.store(), ""); }},
      {"an intake of a known customer", [&] { take("amine3", "Amine Benali", "0551234567", std::chrono::hours{1}); }},
      {"an intake of a new customer, older than all", [&] { take("old", "Zoé", "0790000000", std::chrono::hours{100}); }},
      {"a status change", [&] { EXPECT_EQ(act(s, "POST", id["sara1"], "status", {{"status", "IN_PROGRESS"}}).status, 200); }},
      {"a phone changed", [&] { EXPECT_EQ(act(s, "PATCH", id["elodie"], "", {{"customerPhone", "0550000009"}}).status, 200); }},
      {"a name changed on the most recent repair", [&] {
         // This is the newest of the Amine repairs, so the customer's shown name has to change
         // although no count or time does.
         EXPECT_EQ(act(s, "PATCH", id["amine3"], "", {{"customerName", "Amine Ben"}}).status, 200);
       }},
      {"a phone added to a customer known by name", [&] {
         // The repair leaves the group "name:sara", where only the one of 40 hours ago remains,
         // and joins the phone's group. There amine3, one hour old, is still the newest; once the
         // next step deletes it, this one, ten hours old, gives the time and the name.
         EXPECT_EQ(act(s, "PATCH", id["sara2"], "", {{"customerPhone", "0551234567"}}).status, 200);
       }},
      {"the most recent repair deleted", [&] { EXPECT_EQ(act(s, "DELETE", id["amine3"], "").status, 200); }},
      {"a customer's only repair deleted", [&] { EXPECT_EQ(act(s, "DELETE", id["old"], "").status, 200); }},
      {"another connection's commit", [&] {
         store::Store::Held held = s.store().lock();
         // The write goes round the store, on a second connection to the same file, so no save
         // tells the kept numbers of it.
         sqlite3* other = testing::openEncrypted(sqlite3_db_filename(held.db(), "main"), testing::kTestKey, SQLITE_OPEN_READWRITE);
         ASSERT_NE(other, nullptr);
         // Of the two repairs with this phone it is the newer, so the count falls and the time
         // goes back to the other's, 55 to 60 hours ago.
         const std::string sql = "UPDATE repairs SET deleted=1 WHERE id='" + id["omar2"] + "'";
         EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(other);
       }},
      {"an intake after the reload", [&] { take("late", "Amine", "0551234567", std::chrono::hours{2}); }},
      {"a reload", [&] { views::forgetLiveRepairs(s.store(), s.store().lock()); }},
      {"a deletion after the reload", [&] { EXPECT_EQ(act(s, "DELETE", id["sara1"], "").status, 200); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    expectTheDirectoryOfTheRows(s, name);
  }
}

}  // namespace
}  // namespace norvane::views
