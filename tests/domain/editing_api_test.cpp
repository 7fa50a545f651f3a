/*
 * Exercises edits, soft deletion and the sub-routes of a repair over HTTP. Each test starts its
 * own LiveServer, creates repairs through intake and compares the replies with the status, message
 * or view expected. Where a reply cannot show the effect, the test looks behind it: at the outbox
 * entry through queued, at the repairs table under the store's lock, or at the wake channel.
 * Refusals are checked in the same way, by showing that what was stored or queued before is
 * unchanged.
 */
#include <gtest/gtest.h>

#include "support/repair_calls.h"
#include "domain/repairs.h"
#include "views/live_repairs.h"

namespace norvane::repairtest {
namespace {

// Takes the body as raw text, since some cases need bytes that a JSON value could not hold, such
// as text after the closing brace.
Reply patch(const LiveServer& s, const std::string& id, const std::string& body) {
  return s.call("PATCH", "/api/repairs/" + id, body);
}

TEST(EditingApi, PresentMembersOnly) {
  LiveServer s;
  Json v = intake(s, {{"customerName", "Amine"}, {"notes", "rayures"}});
  const std::string id = v["id"];
  Reply r = patch(s, id, "{}");
  ASSERT_EQ(r.status, 200);
  Json same = r.json();
  EXPECT_EQ(same["customer"], v["customer"]);
  EXPECT_EQ(same["notes"], "rayures");

  // The phone loses its spaces and its 00213 prefix becomes a single 0, giving 0661000000. An
  // empty string replaces a text, while null counts as not given.
  r = patch(s, id, R"({"deviceModel":"","issue2":" vitre ","customerPhone":"00213 661 00 00 00","notes":null,
                      "notRepairedReason":" x "})");
  Json e = r.json();
  EXPECT_EQ(e["deviceModel"], "") << "an edit may empty the device";
  EXPECT_EQ(e["issue2"], "vitre");
  EXPECT_EQ(e["customer"]["phone"], "0661000000");
  EXPECT_EQ(e["notes"], "rayures") << "null leaves a text alone";
  EXPECT_EQ(e["notRepairedReason"], "x");
}

TEST(EditingApi, PriceClearing) {
  LiveServer s;
  struct Case {
    const char* body;
    bool cleared;
  };
  // Clearing needs a null under the exact name "price", or clearPrice, which wins even with a
  // price beside it. "Price" with null does not clear, although other values are accepted under
  // any case. A string, or text after the object, leaves the price as it was.
  const Case cases[] = {
      {R"({"price":null})", true},
      {R"({"clearPrice":true,"price":5})", true},
      {R"({"Price":null})", false},
      {R"({"price":"12"})", false},
      {R"({})", false},
      {R"({"price":null} trailing)", false},
  };
  for (const Case& c : cases) {
    // A new repair for each case, so a price cleared by one does not affect the next.
    const std::string id = intake(s, {{"price", 2000}, {"deposit", 1500}})["id"];
    Json v = patch(s, id, c.body).json();
    EXPECT_EQ(v["price"].is_null(), c.cleared) << c.body;
    EXPECT_EQ(v["paymentStatus"], "PARTIAL") << c.body;  // paid 1500: below the price, or no price
  }
  const std::string unpaid = intake(s, {{"price", 2000}})["id"];
  // Without a price the status depends on whether anything was paid: nothing here gives UNPAID,
  // where the 1500 above gave PARTIAL.
  EXPECT_EQ(patch(s, unpaid, R"({"price":null})").json()["paymentStatus"], "UNPAID");

  const std::string id = intake(s, {{"price", 2000}, {"deposit", 1500}})["id"];
  // The payment status is worked out again when the price changes: 1500 paid settles a price of
  // 1500 but is partial against 2000.
  EXPECT_EQ(patch(s, id, R"({"price":1500})").json()["paymentStatus"], "PAID");
  EXPECT_EQ(patch(s, id, R"({"price":2000})").json()["paymentStatus"], "PARTIAL");
  EXPECT_EQ(patch(s, id, R"({"PRICE":-5})").json()["price"], -5) << "names ignore case";
}

TEST(EditingApi, TechnicianIsCheckedAndARefusalStoresNothing) {
  LiveServer s;
  // The list includes Karim, the technician on repairs made by intake, so creating the repair
  // below still passes the check.
  ASSERT_EQ(s.call("PATCH", "/api/store/profile", R"({"technicians":["Karim","Yacine"]})").status, 200);
  const std::string id = intake(s)["id"];
  const std::string before = queued(s, id);
  // The device name is valid, so finding it unchanged later shows that the edit is refused as a
  // whole.
  Reply r = patch(s, id, R"({"deviceModel":"iPhone 12","technicianName":"Ali"})");
  EXPECT_EQ(r.json(), (Json{{"message", "INVALID_TECHNICIAN"}, {"statusCode", 400}}));
  r = patch(s, id, R"({"technicianName":"  "})");
  EXPECT_EQ(r.json()["message"], "TECHNICIAN_REQUIRED");
  EXPECT_EQ(queued(s, id), before);
  EXPECT_EQ(act(s, "GET", id, "").json()["deviceModel"], "Galaxy A52");
  // The name is matched without regard to case and stored as the shop's list spells it.
  EXPECT_EQ(patch(s, id, R"({"technicianName":"yacine"})").json()["technicianName"], "Yacine");
}

TEST(EditingApi, DeletionIsSoft) {
  LiveServer s;
  const std::string id = intake(s)["id"];
  // A second repair that stays, so the live list must hold exactly one entry and not merely be
  // empty.
  intake(s);
  // Deleting twice gives the same answer, so a repeated request does no harm.
  for (int i = 0; i < 2; ++i) {
    Reply r = act(s, "DELETE", id, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}\n");
  }
  EXPECT_EQ(act(s, "GET", id, "").status, 200) << "still opens by id";
  Json payload = Json::parse(queued(s, id));
  EXPECT_EQ(payload["deleted"], true);
  EXPECT_EQ(payload["data"]["deleted"], true);
  EXPECT_EQ(payload["data"]["deviceModel"], "Galaxy A52") << "the tombstone carries its data";
  store::Store::Held held = s.store().lock();
  EXPECT_EQ(views::allRepairs(s.store(), held).size(), 1u) << "gone from the live repairs";
  store::Statement st(held.db(), "SELECT deleted FROM repairs WHERE id=?");
  st.bind(1, id);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.integer(0), 1);
}

TEST(RepairRoutes, TheSubRouteTable) {
  LiveServer s;
  const std::string id = intake(s, {{"deposit", 100}})["id"];
  // The deposit is recorded as the first payment, which gives the table a real payment id to
  // delete.
  const std::string pay = act(s, "GET", id, "").json()["payments"][0]["id"];
  struct Case {
    const char* method;
    std::string path;
    int status;
    const char* message;  // for errors
  };
  // A wrong method on the repair itself gives 405, but on a sub-route it gives 404. An unknown
  // route is reported before the repair is looked up, as PUT on nope/status shows. Extra segments
  // after status and paid are ignored, while one after a payment id is not. The real payment
  // deletion comes last because it uses up the id.
  const Case cases[] = {
      {"GET", "nope", 404, "REPAIR_NOT_FOUND"},
      {"PATCH", "nope", 404, "REPAIR_NOT_FOUND"},
      {"DELETE", "nope", 404, "REPAIR_NOT_FOUND"},
      {"POST", "nope/status", 404, "REPAIR_NOT_FOUND"},
      {"POST", "nope/pay-balance", 404, "REPAIR_NOT_FOUND"},
      {"PUT", id, 405, "METHOD"},
      {"POST", id, 405, "METHOD"},
      {"OPTIONS", id, 405, "METHOD"},
      {"GET", id + "/status", 404, "NOT_FOUND"},
      {"GET", id + "/", 404, "NOT_FOUND"},
      {"POST", id + "/", 404, "NOT_FOUND"},
      {"DELETE", id + "/payments", 404, "NOT_FOUND"},
      {"DELETE", id + "/payments/" + pay + "/x", 404, "NOT_FOUND"},
      {"DELETE", id + "/costs", 404, "NOT_FOUND"},
      {"POST", id + "/unknown", 404, "NOT_FOUND"},
      {"PUT", "nope/status", 404, "NOT_FOUND"},
      {"GET", "", 404, "REPAIR_NOT_FOUND"},
      {"PUT", "", 405, "METHOD"},
      {"POST", id + "/status/extra", 200, nullptr},
      {"POST", id + "/paid/x/y", 200, nullptr},
      {"DELETE", id + "/payments/" + pay, 200, nullptr},
  };
  for (const Case& c : cases) {
    Reply r = s.call(c.method, "/api/repairs/" + c.path, "", {{"Content-Length", "0"}});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r;
    if (c.message) {
      EXPECT_EQ(r.json(), (Json{{"message", c.message}, {"statusCode", c.status}})) << c.path;
    }
  }
  EXPECT_EQ(s.call("PUT", "/api/repairs", "").status, 404);
}

TEST(RepairRoutes, OnlySuccessSignalsTheSyncWorker) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 100}, {"deposit", 100}})["id"];
  // The intake has already signalled the worker, so that signal is taken out before the requests
  // under test.
  s.wake().tryReceive();
  EXPECT_EQ(act(s, "POST", id, "payments", {{"amount", 5}}).status, 400);  // locked
  EXPECT_EQ(act(s, "GET", id, "").status, 200);
  EXPECT_FALSE(s.wake().tryReceive());
  EXPECT_EQ(act(s, "POST", id, "status", {{"status", "COMPLETED"}}).status, 200);
  // Receiving also empties the channel, so the check after the next intake sees a new signal.
  EXPECT_TRUE(s.wake().tryReceive());
  intake(s);
  EXPECT_TRUE(s.wake().tryReceive());
}

}  // namespace
}  // namespace norvane::repairtest
