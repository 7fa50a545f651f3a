/*
 * Checks the money figures computed for a repair and the JSON view built around them. The first
 * test passes hand-made repairs to computeFinance and compares parts, other costs, total, margin
 * and balance. The second passes one to present and checks the order of the members, which values
 * are null, and the nested customer and store. Both work on plain structs in memory, with no
 * server or store.
 */
#include "domain/finance.h"

#include <gtest/gtest.h>

#include "domain/repairs.h"
#include "views/repair_view.h"

namespace norvane::views {
namespace {

using domain::Cost;
using domain::Finance;
using domain::Repair;

// A price of std::nullopt means that none was set, which the figures treat differently from a
// price of 0.
Repair repair(std::string status, std::optional<std::int64_t> price, std::int64_t paid, std::vector<Cost> costs) {
  Repair r;
  r.ID = "r1";
  r.Status = std::move(status);
  r.Price = price;
  r.AmountPaid = paid;
  r.Costs = std::move(costs);
  return r;
}

TEST(Finance, Figures) {
  struct Case {
    const char* name;
    Repair r;
    std::int64_t parts, other, total;
    // Empty when no margin can be given, which is not the same as a margin of 0.
    std::optional<std::int64_t> margin;
    std::int64_t balance;
  };
  // The margin is the price less the costs, whatever has been paid: overpaying 5000 by 2000 still
  // leaves 5000. A price of 0 with 300 of costs gives -300, while no price gives no margin. A
  // repair marked NOT_REPAIRED earns nothing, so its margin is just the costs, -1200, yet the
  // balance still comes from the price: 5000 - 1000 = 4000. Costs count as parts when the kind is
  // exactly "PART".
  const Case cases[] = {
      {"no costs, no price", repair("DEPOSITED", std::nullopt, 0, {}), 0, 0, 0, std::nullopt, 0},
      {"price 0, no payment", repair("COMPLETED", 0, 0, {{"c", "PART", "", 300, ""}}), 300, 0, 300, -300, 0},
      {"overpaid never owes", repair("COMPLETED", 5000, 7000, {}), 0, 0, 0, 5000, 0},
      {"not repaired with a price", repair("NOT_REPAIRED", 5000, 1000, {{"c", "PART", "x", 1200, ""}}), 1200, 0, 1200,
       -1200, 4000},
      {"not repaired, nothing", repair("NOT_REPAIRED", std::nullopt, 0, {}), 0, 0, 0, 0, 0},
      {"no price, other cost", repair("COMPLETED", std::nullopt, 0, {{"c", "OTHER", "", 300, ""}}), 0, 300, 300,
       std::nullopt, 0},
      {"part in lower case is other", repair("COMPLETED", 1000, 0, {{"c", "part", "", 100, ""}}), 0, 100, 100, 900,
       1000},
      {"owed exactly 0 and below 1", repair("COMPLETED", 1000, 1000, {}), 0, 0, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    Finance f = computeFinance(c.r);
    EXPECT_EQ(f.PartsCost, c.parts) << c.name;
    EXPECT_EQ(f.OtherCost, c.other) << c.name;
    EXPECT_EQ(f.TotalCost, c.total) << c.name;
    EXPECT_EQ(f.Margin, c.margin) << c.name;
    EXPECT_EQ(f.Balance, c.balance) << c.name;
  }
}

TEST(RepairView, ShapeOrderAndNulls) {
  // The second part has no label: it is left out of the joined names but still counts in the cost,
  // 100 + 50 + 70 = 220.
  Repair r = repair("COMPLETED", std::nullopt, 0,
                    {{"c1", "PART", "screen", 100, "t"}, {"c2", "PART", "", 50, "t"}, {"c3", "PART", "battery", 70, "t"}});
  r.Reference = "TR-0001";
  r.CustomerPhone = "0551234567";
  r.Issue3 = "camera";
  json::Object v = present(r, {"Atelier", "021"});
  std::vector<std::string> keys;
  // Collected by iteration so that the order is compared as well as the names.
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  // Some members appear only when set: issue3 is listed and issue2 is not. Others, such as notes
  // and price, stay in place with null.
  const std::vector<std::string> want = {
      "id", "storeId", "reference", "trackingCode", "deviceModel", "issue", "issue3", "notes", "status",
      "notRepairedReason", "technicianName", "price", "amountPaid", "paymentStatus", "createdAt",
      "statusChangedAt", "completedAt", "notifiedAt", "customer", "customerLanguage", "store", "costs", "parts",
      "partsCost", "otherCost",
      "totalCost", "margin", "balance", "payments", "history"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(v["storeId"], "local");
  EXPECT_EQ(v["trackingCode"], "") << "a repair taken in before codes were given";
  r.TrackingCode = "23456789ABCDEFGHJKMNP";
  EXPECT_EQ(present(r, {"Atelier", "021"})["trackingCode"], "23456789ABCDEFGHJKMNP");
  EXPECT_TRUE(v["notes"].is_null());
  EXPECT_TRUE(v["price"].is_null());
  EXPECT_TRUE(v["margin"].is_null());
  EXPECT_EQ(v["parts"], "screen, battery");
  EXPECT_EQ(v["partsCost"], 220);
  // The customer has no id of its own and takes the repair's; an empty name is shown as null.
  EXPECT_EQ(json::dump(v["customer"]), R"({"id":"r1","name":null,"phone":"0551234567"})");
  EXPECT_EQ(json::dump(v["store"]), R"({"id":"local","name":"Atelier","phone":"021"})");
  // With no entries these are empty arrays, not null, so a reader can loop over them without a
  // check.
  EXPECT_EQ(v["payments"], json::Object::array());
  EXPECT_EQ(v["history"], json::Object::array());
}

}  // namespace
}  // namespace norvane::views
