/*
 * Takes repairs in through a live HTTP server and checks the JSON view that comes back, together
 * with the store's pending count or queued payload where the view alone cannot show what was
 * saved. Each test starts a LiveServer of its own, so references begin again at TR-0001. Within a
 * test the state builds up: once a technician list is set, later intakes are checked against it,
 * so intakes with free names have to come first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/repair_calls.h"

namespace norvane::repairtest {
namespace {

// The patch sends a store name along with the list, so a test that expects the store name to be
// empty must not call this first. A failed ASSERT leaves only this helper; the calling test runs
// on.
void setTechnicians(LiveServer& s, const Json& list) {
  Reply r = s.call("PATCH", "/api/store/profile", Json{{"technicians", list}, {"storeName", "Atelier"}}.dump());
  ASSERT_EQ(r.status, 200) << r;
}

TEST(IntakeApi, MainPath) {
  LiveServer s;
  Json v = intake(s, {{"price", 2000}, {"deposit", 500}, {"customerName", "  Amine  "},
                      {"customerPhone", "+213 551 23 45 67"}, {"partCost", 300}, {"partLabel", " écran "},
                      {"issue2", " batterie "}, {"notes", ""}});
  EXPECT_EQ(v["reference"], "TR-0001");
  EXPECT_EQ(v["status"], "DEPOSITED");
  EXPECT_EQ(v["amountPaid"], 500);
  EXPECT_EQ(v["paymentStatus"], "PARTIAL");
  EXPECT_EQ(v["issue2"], "batterie");
  EXPECT_TRUE(v["notes"].is_null());
  // The customer has no id of its own and shares the repair's. The phone loses its spaces and its
  // +213 prefix becomes a leading 0.
  EXPECT_EQ(v["customer"], (Json{{"id", v["id"]}, {"name", "Amine"}, {"phone", "0551234567"}}));
  EXPECT_EQ(v["store"], (Json{{"id", "local"}, {"name", ""}, {"phone", ""}}));
  ASSERT_EQ(v["payments"].size(), 1u);
  EXPECT_EQ(v["payments"][0]["note"], "Acompte au dépôt");
  EXPECT_EQ(v["payments"][0]["method"], "CASH");
  ASSERT_EQ(v["costs"].size(), 1u);
  EXPECT_EQ(v["costs"][0]["label"], "écran");
  EXPECT_EQ(v["parts"], "écran");
  // Margin is price less costs, 2000 - 300, whatever has been paid; the balance below is price
  // less paid, 2000 - 500.
  EXPECT_EQ(v["margin"], 1700);
  EXPECT_EQ(v["balance"], 1500);
  ASSERT_EQ(v["history"].size(), 1u);
  EXPECT_FALSE(v["history"][0].contains("fromStatus"));
  EXPECT_EQ(intake(s)["reference"], "TR-0002");
  // Two intakes leave two pending entries: the deposit and part cost of the first add none of
  // their own.
  EXPECT_EQ(store::PendingCount(s.store()), 2);
}

TEST(IntakeApi, ErrorsComeInOrderAndStoreNothing) {
  LiveServer s;
  setTechnicians(s, {"Karim", "Yacine"});
  // Counted after the technician list is set, so that anything the profile change queues is not
  // held against the refusals.
  const auto pendingBefore = store::PendingCount(s.store());
  struct Case {
    const char* name;
    Json body;
    const char* want;
  };
  // Only the first problem is reported, and the technician is checked before the device. The
  // unknown name is refused only because a list was set above.
  const Case cases[] = {
      {"everything empty", Json::object(), "TECHNICIAN_REQUIRED"},
      {"empty technician before empty device", {{"technicianName", "  "}, {"deviceModel", ""}}, "TECHNICIAN_REQUIRED"},
      {"unknown technician", {{"technicianName", "Ali"}, {"deviceModel", "A52"}, {"issue", "x"}}, "INVALID_TECHNICIAN"},
      {"device", {{"technicianName", "karim"}, {"deviceModel", "   "}, {"issue", "x"}}, "DEVICE_REQUIRED"},
      {"issue", {{"technicianName", "karim"}, {"deviceModel", "A52"}, {"issue", " "}}, "ISSUE_REQUIRED"},
      {"wrong types read as empty", {{"technicianName", 5}, {"deviceModel", "A52"}, {"issue", "x"}}, "TECHNICIAN_REQUIRED"},
  };
  for (const Case& c : cases) {
    Reply r = s.call("POST", "/api/repairs", c.body.dump());
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.json(), (Json{{"message", c.want}, {"statusCode", 400}})) << c.name;
  }
  // A body that is empty, malformed or not an object is read as one without fields, so it fails on
  // the technician instead of giving a parse error.
  for (const char* body : {"", "not json", "[1,2]"}) {
    Reply r = s.call("POST", "/api/repairs", body, {{"Content-Length", std::to_string(std::strlen(body))}});
    EXPECT_EQ(r.json()["message"], "TECHNICIAN_REQUIRED") << body;
  }
  EXPECT_EQ(store::PendingCount(s.store()), pendingBefore);
  // The list still applies here, so the default technician of the intake helper has to be on it.
  EXPECT_EQ(intake(s)["reference"], "TR-0001") << "refused intakes consume no reference";
}

TEST(IntakeApi, TechnicianRules) {
  LiveServer s;
  EXPECT_EQ(intake(s, {{"technicianName", "  Jean   Pierre "}})["technicianName"], "Jean Pierre");
  EXPECT_EQ(intake(s, {{"technicianName", std::string(45, 'a')}})["technicianName"], std::string(40, 'a'));
  std::string arabic;
  // Each letter takes two bytes, so the 40-byte limit keeps exactly 20 of the 25.
  for (int i = 0; i < 25; ++i) arabic += "\xd9\x85";  // 50 bytes
  EXPECT_EQ(intake(s, {{"technicianName", arabic}})["technicianName"], arabic.substr(0, 40));
  // One byte plus 19 letters makes 39; the twentieth would fill bytes 40 and 41, so it is dropped
  // whole.
  std::string odd = "a" + arabic;  // a cut at 40 bytes would split a letter
  EXPECT_EQ(intake(s, {{"technicianName", odd}})["technicianName"], odd.substr(0, 39));

  setTechnicians(s, {"Karim", "Yacine"});
  // The list is matched without regard to case or outer spaces, and the list's own spelling is
  // stored.
  EXPECT_EQ(intake(s, {{"technicianName", " karim "}})["technicianName"], "Karim");
}

TEST(IntakeApi, StatusesMoneyAndTime) {
  LiveServer s;
  // An intake straight into the queue still records the deposit first, then the move, both at the
  // same time.
  Json inQueue = intake(s, {{"status", "QUEUED"}});
  ASSERT_EQ(inQueue["history"].size(), 2u);
  EXPECT_EQ(inQueue["history"][1]["fromStatus"], "DEPOSITED");
  EXPECT_EQ(inQueue["history"][1]["toStatus"], "QUEUED");
  EXPECT_EQ(inQueue["history"][0]["createdAt"], inQueue["history"][1]["createdAt"]);
  // These values are not refused: the repair falls back to DEPOSITED with a single event.
  // Lowercase "queued" is among them, so the match is case-sensitive.
  for (const char* st : {"COMPLETED", "queued", "PICKED_UP", ""}) {
    Json v = intake(s, {{"status", st}});
    EXPECT_EQ(v["status"], "DEPOSITED") << st;
    EXPECT_EQ(v["history"].size(), 1u) << st;
    EXPECT_TRUE(v["completedAt"].is_null()) << st;
  }

  struct Case {
    Json extra;
    std::int64_t paid;
    const char* status;
    std::size_t payments;
  };
  // A deposit above the price is kept in full, 2500 against 2000. A negative one lowers the paid
  // total but adds no payment line. Fractions, text and 1e30 read as no amount, while a price of
  // 10^12 sits on the bound and passes.
  const Case cases[] = {
      {{{"deposit", 500}}, 500, "PARTIAL", 1},
      {{{"deposit", 2500}, {"price", 2000}}, 2500, "PAID", 1},
      {{{"deposit", 0}, {"price", 2000}}, 0, "UNPAID", 0},
      {{{"deposit", -100}, {"price", 2000}}, -100, "UNPAID", 0},
      {{{"deposit", 500}, {"price", "2000"}}, 500, "PARTIAL", 1},
      {{{"deposit", 1.5}, {"price", 1000000000000LL}}, 0, "UNPAID", 0},
      {{{"deposit", "lots"}, {"price", 1e30}}, 0, "UNPAID", 0},
  };
  for (const Case& c : cases) {
    Json v = intake(s, c.extra);
    EXPECT_EQ(v["amountPaid"], c.paid) << c.extra;
    EXPECT_EQ(v["paymentStatus"], c.status) << c.extra;
    EXPECT_EQ(v["payments"].size(), c.payments) << c.extra;
  }
  EXPECT_TRUE(intake(s, {{"price", nullptr}})["price"].is_null());
  EXPECT_TRUE(intake(s, {{"partCost", 0}, {"partLabel", "vis"}})["costs"].empty());

  const std::string threeDays = nowMinus(std::chrono::hours{72});
  // The given time dates the repair, its status and its deposit alike, while the queued payload's
  // own "at" stays the time of saving.
  Json dated = intake(s, {{"at", threeDays}, {"deposit", 100}});
  EXPECT_EQ(dated["createdAt"], threeDays);
  EXPECT_EQ(dated["statusChangedAt"], threeDays);
  EXPECT_EQ(dated["payments"][0]["receivedAt"], threeDays);
  // Stored now, dated then.
  Json payload = Json::parse(queued(s, dated["id"].get<std::string>()));
  auto updated = parseISO(payload["at"].get<std::string>());
  ASSERT_TRUE(updated);
  EXPECT_LE(std::chrono::abs(*updated - nowSeconds()), std::chrono::seconds{5});
  EXPECT_EQ(payload["data"]["createdAt"], threeDays);
}

}  // namespace
}  // namespace norvane::repairtest
