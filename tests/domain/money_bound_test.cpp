// The money bound over real HTTP: every amount the API takes is refused
// beyond ±10^12 DA with "INVALID_AMOUNT", and so is a line that would take
// a total past it; a refusal stores nothing. Records stored before the
// bound existed still load and show, and their sums never wrap.
#include <gtest/gtest.h>

#include <limits>

#include "support/repair_calls.h"
#include "domain/money.h"
#include "domain/repairs.h"

namespace norvane::repairtest {
namespace {

constexpr std::int64_t kMax = domain::kMaxAmount;
constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kBottom = std::numeric_limits<std::int64_t>::min();

// What the store holds of one repair: its view and its queued payload,
// which carries the time of the last save.
struct Held {
  Json view;
  std::string queued;
  bool operator==(const Held&) const = default;
};

Held held(LiveServer& s, const std::string& id) {
  Reply r = act(s, "GET", id, "");
  EXPECT_EQ(r.status, 200) << r;
  return {r.json(), queued(s, id)};
}

std::int64_t repairCount(const LiveServer& s) {
  Reply r = s.call("GET", "/api/repairs");
  EXPECT_EQ(r.status, 200) << r;
  return r.json()["total"].get<std::int64_t>();
}

Reply intakeWith(const LiveServer& s, const Json& extra) {
  Json body = {{"deviceModel", "Galaxy A52"}, {"issue", "Ecran cassé"}, {"technicianName", "Karim"}};
  for (auto& [k, v] : extra.items()) body[k] = v;
  return s.call("POST", "/api/repairs", body.dump());
}

// One amount field of the API: how to send an amount through it, to a new
// repair (intake) or to the repair `id` (every other field).
struct Field {
  const char* name;
  bool intake;
  std::function<Reply(LiveServer&, const std::string& id, std::int64_t amount)> send;
};

const Field kFields[] = {
    {"intake price", true,
     [](LiveServer& s, const std::string&, std::int64_t v) { return intakeWith(s, {{"price", v}}); }},
    {"intake deposit", true,
     [](LiveServer& s, const std::string&, std::int64_t v) { return intakeWith(s, {{"deposit", v}}); }},
    {"intake part cost", true,
     [](LiveServer& s, const std::string&, std::int64_t v) {
       return intakeWith(s, {{"partCost", v}, {"partLabel", "écran"}});
     }},
    {"edited price", false,
     [](LiveServer& s, const std::string& id, std::int64_t v) {
       return s.call("PATCH", "/api/repairs/" + id, Json{{"price", v}}.dump());
     }},
    {"payment", false,
     [](LiveServer& s, const std::string& id, std::int64_t v) {
       return act(s, "POST", id, "payments", {{"amount", v}});
     }},
    {"paid", false,
     [](LiveServer& s, const std::string& id, std::int64_t v) { return act(s, "POST", id, "paid", {{"paid", v}}); }},
    {"cost", false,
     [](LiveServer& s, const std::string& id, std::int64_t v) {
       return act(s, "POST", id, "costs", {{"type", "PART"}, {"amount", v}});
     }},
};

const Field& field(const std::string& name) {
  for (const Field& f : kFields)
    if (name == f.name) return f;
  ADD_FAILURE() << "no field " << name;
  return kFields[0];
}

TEST(MoneyBound, EachFieldTakesTheBoundAndRefusesBeyondIt) {
  LiveServer s;
  // Accepted amounts and where the view shows them (a negative part cost
  // at intake and a negative paid target are ignored, as they always were).
  struct Accepted {
    const char* field;
    std::int64_t amount;
    const char* shows;
    std::int64_t shown;
  };
  const Accepted accepted[] = {
      {"intake price", kMax, "/price", kMax},           {"intake price", -kMax, "/price", -kMax},
      {"intake deposit", kMax, "/amountPaid", kMax},    {"intake deposit", -kMax, "/amountPaid", -kMax},
      {"intake part cost", kMax, "/partsCost", kMax},   {"intake part cost", -kMax, "/partsCost", 0},
      {"edited price", kMax, "/price", kMax},           {"edited price", -kMax, "/price", -kMax},
      {"payment", kMax, "/amountPaid", kMax},           {"payment", -kMax, "/amountPaid", -kMax},
      {"paid", kMax, "/amountPaid", kMax},              {"paid", -kMax, "/amountPaid", 0},
      {"cost", kMax, "/totalCost", kMax},               {"cost", -kMax, "/totalCost", -kMax},
  };
  for (const Accepted& c : accepted) {
    const std::string id = intake(s)["id"];
    Reply r = field(c.field).send(s, id, c.amount);
    EXPECT_EQ(r.status, field(c.field).intake ? 201 : 200) << c.field << " " << c.amount << ": " << r;
    EXPECT_EQ(r.json()[Json::json_pointer(c.shows)], c.shown) << c.field << " " << c.amount;
  }

  for (const Field& f : kFields) {
    for (std::int64_t amount : {kMax + 1, -(kMax + 1), kTop, kBottom}) {
      const std::string id = intake(s)["id"];
      const Held before = held(s, id);
      const std::int64_t count = repairCount(s);
      Reply r = f.send(s, id, amount);
      EXPECT_EQ(r.status, 400) << f.name << " " << amount << ": " << r;
      EXPECT_EQ(r.json()["message"], "INVALID_AMOUNT") << f.name << " " << amount;
      EXPECT_EQ(held(s, id), before) << f.name << " " << amount << ": a refusal stores nothing";
      EXPECT_EQ(repairCount(s), count) << f.name << " " << amount << ": no repair taken in";
    }
  }
}

TEST(MoneyBound, APaymentOfTheLargest64BitAmountIsRefusedAtOnce) {
  LiveServer s;
  const std::string id = intake(s)["id"];
  const Held before = held(s, id);
  Reply r = act(s, "POST", id, "payments", {{"amount", kTop}});
  EXPECT_EQ(r.status, 400) << r;
  EXPECT_EQ(r.json()["message"], "INVALID_AMOUNT");
  EXPECT_EQ(held(s, id), before);
  r = act(s, "POST", id, "payments", {{"amount", 2}});
  ASSERT_EQ(r.status, 200) << r;
  EXPECT_EQ(r.json()["amountPaid"], 2);
  EXPECT_EQ(r.json()["paymentStatus"], "PARTIAL");
  EXPECT_EQ(r.json()["payments"].size(), 1u);
}

// Several valid lines in a row; the one that would take a total past the
// bound is refused and stores nothing, and the lines after it still count.
TEST(MoneyBound, TotalsStayWithinTheBound) {
  LiveServer s;
  struct Step {
    const char* action;  // "payments", "paid" or "costs"
    Json body;
    bool accepted;
    const char* shows;
    std::int64_t shown;  // after the step, whether accepted or not
  };
  struct Case {
    const char* name;
    Json intake;
    std::vector<Step> steps;
  };
  const std::int64_t third = 400'000'000'000;
  const Case cases[] = {
      {"payments up to the bound, then one more dinar",
       Json::object(),
       {{"payments", {{"amount", third}}, true, "/amountPaid", third},
        {"payments", {{"amount", third}}, true, "/amountPaid", 2 * third},
        {"payments", {{"amount", kMax - 2 * third}}, true, "/amountPaid", kMax},
        {"payments", {{"amount", 1}}, false, "/amountPaid", kMax},
        {"payments", {{"amount", -1}}, true, "/amountPaid", kMax - 1},
        {"payments", {{"amount", 1}}, true, "/amountPaid", kMax}}},
      {"corrections down to minus the bound",
       Json::object(),
       {{"payments", {{"amount", -third}}, true, "/amountPaid", -third},
        {"payments", {{"amount", third - kMax}}, true, "/amountPaid", -kMax},
        {"payments", {{"amount", -1}}, false, "/amountPaid", -kMax}}},
      {"a deposit at the bound takes no more",
       {{"deposit", kMax}},
       {{"payments", {{"amount", 1}}, false, "/amountPaid", kMax},
        {"paid", {{"paid", kMax}}, true, "/amountPaid", kMax}}},
      {"part costs, other costs and their total",
       {{"partCost", kMax}},
       {{"costs", {{"type", "PART"}, {"amount", 1}}, false, "/partsCost", kMax},
        {"costs", {{"type", "OTHER"}, {"amount", 1}}, false, "/totalCost", kMax},
        {"costs", {{"type", "OTHER"}, {"amount", -1}}, true, "/totalCost", kMax - 1},
        {"costs", {{"type", "PART"}, {"amount", 1}}, false, "/partsCost", kMax},
        {"costs", {{"type", "OTHER"}, {"amount", kMax}}, false, "/otherCost", -1}}},
  };
  for (const Case& c : cases) {
    Reply made = intakeWith(s, c.intake);
    ASSERT_EQ(made.status, 201) << c.name << ": " << made;
    const std::string id = made.json()["id"];
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const Held before = held(s, id);
      Reply r = act(s, "POST", id, step.action, step.body);
      if (step.accepted) {
        EXPECT_EQ(r.status, 200) << c.name << " step " << i << ": " << r;
      } else {
        EXPECT_EQ(r.status, 400) << c.name << " step " << i << ": " << r;
        EXPECT_EQ(r.json()["message"], "INVALID_AMOUNT") << c.name << " step " << i;
        EXPECT_EQ(held(s, id), before) << c.name << " step " << i << ": a refusal stores nothing";
      }
      EXPECT_EQ(held(s, id).view[Json::json_pointer(step.shows)], step.shown) << c.name << " step " << i;
    }
  }
}

// A record as an older version could store it, with amounts past the bound.
std::string plant(LiveServer& s, std::optional<std::int64_t> price, std::vector<std::int64_t> payments,
                  std::int64_t amountPaid, std::vector<domain::Cost> costs = {}) {
  domain::Repair r;
  r.ID = domain::newID().value();
  r.Reference = "OLD-" + r.ID.substr(0, 4);
  r.DeviceModel = "Galaxy A52";
  r.Issue = "Ecran";
  r.Status = "DEPOSITED";
  r.CreatedAt = r.StatusChangedAt = nowISO();
  r.Price = price;
  for (std::int64_t amount : payments) r.Payments.push_back({domain::newID().value(), amount, "CASH", "", r.CreatedAt});
  r.AmountPaid = amountPaid;
  r.PaymentStatus = domain::paymentStatusOf(amountPaid, price);
  r.Costs = std::move(costs);
  store::Store::Held lock = s.store().lock();
  EXPECT_TRUE(domain::save(lock, r));
  return r.ID;
}

TEST(MoneyBound, OlderRecordsPastTheBoundLoadShowAndNeverWrap) {
  LiveServer s;
  // Payments of 2^63 − 1 and 2 as the old arithmetic stored them: the
  // total wrapped to −(2^63 − 1).
  const std::string wrapped = plant(s, std::nullopt, {kTop, 2}, kBottom + 1);
  Json v = held(s, wrapped).view;
  EXPECT_EQ(v["amountPaid"], kBottom + 1) << "shown as stored";
  EXPECT_EQ(v["payments"][0]["amount"], kTop);
  // No sum of those lines fits: nothing more is taken, nothing is stored.
  for (const auto& [action, body] : std::vector<std::pair<const char*, Json>>{
           {"payments", {{"amount", 1}}}, {"payments", {{"amount", -1}}}, {"paid", {{"paid", 5}}}}) {
    const Held before = held(s, wrapped);
    Reply r = act(s, "POST", wrapped, action, body);
    EXPECT_EQ(r.json()["message"], "INVALID_AMOUNT") << action << " " << body;
    EXPECT_EQ(held(s, wrapped), before) << action << " " << body;
  }
  // Dropping a line leaves a sum that fits 64 bits: taken, even past the
  // bound, so old records can be cleaned up.
  const std::string small = v["payments"][1]["id"];
  v = act(s, "DELETE", wrapped, "payments/" + small).json();
  EXPECT_EQ(v["amountPaid"], kTop);
  EXPECT_EQ(v["paymentStatus"], "PARTIAL");
  const std::string big = v["payments"][0]["id"];
  v = act(s, "DELETE", wrapped, "payments/" + big).json();
  EXPECT_EQ(v["amountPaid"], 0);

  // The figures of a repair saturate instead of changing sign.
  const std::string costly =
      plant(s, 5, {kBottom}, kBottom,
            {{"c1", "PART", "", kBottom, ""}, {"c2", "PART", "", kBottom, ""}, {"c3", "OTHER", "", -7, ""}});
  v = held(s, costly).view;
  EXPECT_EQ(v["partsCost"], kBottom) << "wrapping would give 0";
  EXPECT_EQ(v["otherCost"], -7);
  EXPECT_EQ(v["totalCost"], kBottom);
  EXPECT_EQ(v["margin"], kTop) << "5 less a cost total held at −2^63";
  EXPECT_EQ(v["balance"], kTop) << "5 less a paid total of −2^63";
  const std::string cheap = plant(s, -5, {}, 0, {{"c1", "PART", "", kTop, ""}});
  EXPECT_EQ(held(s, cheap).view["margin"], kBottom) << "−5 less a cost of 2^63 − 1";

  // Paying the balance of a price past the bound would store a paid total
  // past it.
  for (std::int64_t price : {kMax + 1, kTop}) {
    const std::string owed = plant(s, price, {-5}, -5);
    const Held before = held(s, owed);
    Reply r = act(s, "POST", owed, "pay-balance");
    EXPECT_EQ(r.status, 400) << price << ": " << r;
    EXPECT_EQ(r.json()["message"], "INVALID_AMOUNT") << price;
    EXPECT_EQ(held(s, owed), before) << price;
  }
  // A price past the bound still takes payments that stay within it.
  const std::string dear = plant(s, kTop, {}, 0);
  EXPECT_EQ(act(s, "POST", dear, "payments", {{"amount", kMax}}).json()["paymentStatus"], "PARTIAL");
}

TEST(MoneyBound, ListAndDashboardTotalsOverOlderRecordsSaturate) {
  LiveServer s;
  for (int i = 0; i < 3; ++i) {
    const std::string id = plant(s, kTop, {kTop}, kTop, {{"c", "PART", "", kBottom, ""}});
    ASSERT_EQ(act(s, "POST", id, "status", {{"status", "COMPLETED"}}).status, 200);
  }
  Reply r = s.call("GET", "/api/repairs");
  ASSERT_EQ(r.status, 200) << r;
  const Json summary = r.json()["summary"];
  EXPECT_EQ(summary["revenue"], kTop);
  EXPECT_EQ(summary["collected"], kTop);
  EXPECT_EQ(summary["costs"], kBottom);
  EXPECT_EQ(summary["partsCost"], kBottom);
  EXPECT_EQ(summary["margin"], kTop);

  r = s.call("GET", "/api/store/dashboard?period=today");
  ASSERT_EQ(r.status, 200) << r;
  const Json totals = r.json()["totals"];
  EXPECT_EQ(totals["completed"], 3);
  EXPECT_EQ(totals["revenue"], kTop);
  EXPECT_EQ(totals["collected"], kTop);
  EXPECT_EQ(totals["partsCost"], kBottom);
  EXPECT_EQ(totals["margin"], kTop);
  EXPECT_EQ(r.json()["diffs"]["revenue"], kTop) << "against an empty day before";
}

}  // namespace
}  // namespace norvane::repairtest
