/*
 * Changes the payments and costs of a repair over HTTP and checks the totals, statuses and refusal
 * codes that follow. Each call works on what the previous one left, so the steps inside a test
 * cannot be reordered. Where a call must save nothing, the queued payload is compared before and
 * after.
 */
#include <gtest/gtest.h>

#include "support/repair_calls.h"

namespace norvane::repairtest {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a wrong
// status the body is still parsed and returned.
Json ok(const Reply& r) {
  EXPECT_EQ(r.status, 200) << r;
  return r.json();
}

void refused(const Reply& r, const char* code) {
  EXPECT_EQ(r.status, 400) << r;
  EXPECT_EQ(r.json()["message"], code) << r;
}

TEST(PaymentsApi, SetPaid) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 2000}, {"deposit", 500}})["id"];
  // "paid" is the total to reach, not an amount to add: the server writes a line for the
  // difference, here 1500 - 500 = 1000.
  Json v = ok(act(s, "POST", id, "paid", {{"paid", 1500}}));
  EXPECT_EQ(v["payments"].back()["amount"], 1000);
  EXPECT_EQ(v["payments"].back()["note"], "Versement");
  EXPECT_EQ(v["paymentStatus"], "PARTIAL");
  // Lowering the total keeps the earlier lines and adds a negative one, 500 - 1500 = -1000.
  v = ok(act(s, "POST", id, "paid", {{"paid", 500}}));
  EXPECT_EQ(v["payments"].back()["amount"], -1000);
  EXPECT_EQ(v["payments"].back()["note"], "Correction");
  // A negative target counts as 0, so the total stops there.
  v = ok(act(s, "POST", id, "paid", {{"paid", -50}}));
  EXPECT_EQ(v["amountPaid"], 0);
  EXPECT_EQ(v["paymentStatus"], "UNPAID");
  const std::string before = queued(s, id);
  const auto lines = v["payments"].size();
  v = ok(act(s, "POST", id, "paid", {{"paid", 0}}));
  EXPECT_EQ(v["payments"].size(), lines) << "no line for no difference";
  EXPECT_NE(queued(s, id), "") << "still saved and queued";
  v = ok(act(s, "POST", id, "paid", {{"paid", 5000}}));
  EXPECT_EQ(v["amountPaid"], 2000) << "capped at the price";
  EXPECT_EQ(v["paymentStatus"], "PAID");
  // The paid total has reached the price, which locks the payments both against a lower target and
  // against a new line.
  refused(act(s, "POST", id, "paid", {{"paid", 100}}), "PAYMENT_LOCKED");
  refused(act(s, "POST", id, "payments", {{"amount", 100}}), "PAYMENT_LOCKED");

  const std::string noPrice = intake(s)["id"];
  // Without a price there is nothing to cap or lock, the status stays PARTIAL, and no balance can
  // be worked out.
  v = ok(act(s, "POST", noPrice, "paid", {{"paid", 800}}));
  EXPECT_EQ(v["paymentStatus"], "PARTIAL");
  refused(act(s, "POST", noPrice, "pay-balance"), "PRICE_REQUIRED");
}

TEST(PaymentsApi, PickedUpCannotBeLoweredBySettingPaid) {
  LiveServer s;
  // The price stays above every amount tried below, so the payment lock cannot answer in place of
  // the pickup rule.
  const std::string id = intake(s, {{"price", 3000}, {"deposit", 2000}})["id"];
  ok(act(s, "POST", id, "status", {{"status", "PICKED_UP"}}));
  const std::string before = queued(s, id);
  refused(act(s, "POST", id, "paid", {{"paid", 1000}}), "CANNOT_REDUCE_AFTER_PICKUP");
  EXPECT_EQ(queued(s, id), before) << "a refused operation stores nothing";
  // After pickup the total may still rise, from 2000 to 2500.
  EXPECT_EQ(ok(act(s, "POST", id, "paid", {{"paid", 2500}}))["amountPaid"], 2500);
}

TEST(PaymentsApi, AddRemoveAndLock) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 2000}})["id"];
  Json v = ok(act(s, "POST", id, "payments", {{"amount", 2000}, {"method", "CCP"}, {"note", " reçu "}}));
  EXPECT_EQ(v["payments"][0]["method"], "CCP");
  EXPECT_EQ(v["payments"][0]["note"], " reçu ") << "the note is kept as given";
  refused(act(s, "POST", id, "payments", {{"amount", 1}}), "PAYMENT_LOCKED");
  const std::string paymentId = v["payments"][0]["id"];
  // Removing a line is allowed while payments are locked, and the total and status are worked out
  // again, which lifts the lock.
  v = ok(act(s, "DELETE", id, "payments/" + paymentId));
  EXPECT_EQ(v["amountPaid"], 0);
  EXPECT_EQ(v["paymentStatus"], "UNPAID");
  // An unknown payment id is no error and leaves the total alone.
  v = ok(act(s, "DELETE", id, "payments/unknown"));
  EXPECT_EQ(v["amountPaid"], 0);
  // A payment of 0 still gets its line, with CASH as the default method.
  v = ok(act(s, "POST", id, "payments", {{"amount", 0}}));
  EXPECT_EQ(v["payments"][0]["method"], "CASH");
  // Unlike a "paid" target, a payment line may take the total below zero.
  v = ok(act(s, "POST", id, "payments", {{"amount", -300}}));
  EXPECT_EQ(v["amountPaid"], -300);

  const std::string free = intake(s, {{"price", 0}})["id"];
  v = ok(act(s, "POST", free, "payments", {{"amount", 100}}));
  EXPECT_EQ(v["paymentStatus"], "PAID");
  ok(act(s, "POST", free, "payments", {{"amount", 100}}));  // price 0 never locks
}

TEST(PaymentsApi, PayBalance) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 2000}, {"deposit", 500}})["id"];
  Json v = ok(act(s, "POST", id, "pay-balance"));
  EXPECT_EQ(v["payments"].back()["amount"], 1500);
  EXPECT_EQ(v["payments"].back()["note"], "Solde");
  EXPECT_EQ(v["paymentStatus"], "PAID");
  const std::string before = queued(s, id);
  // The second call succeeds without adding a line of 0 or saving the repair again.
  Json again = ok(act(s, "POST", id, "pay-balance"));
  EXPECT_EQ(again, v) << "nothing owed: unchanged";
  EXPECT_EQ(queued(s, id), before);
}

TEST(PaymentsApi, Costs) {
  LiveServer s;
  const std::string id = intake(s, {{"price", 1000}})["id"];
  // The cost type is accepted in lowercase, and the label is trimmed, unlike a payment note.
  Json v = ok(act(s, "POST", id, "costs", {{"type", "part"}, {"label", "  écran  "}, {"amount", 400}}));
  EXPECT_EQ(v["costs"][0]["type"], "PART");
  EXPECT_EQ(v["costs"][0]["label"], "écran");
  v = ok(act(s, "POST", id, "costs", {{"type", "OTHER"}, {"amount", 100}}));
  EXPECT_EQ(v["costs"][1]["type"], "OTHER");
  EXPECT_FALSE(v["costs"][1].contains("label"));
  // 400 for the part and 100 for the other cost make 500, which leaves 1000 - 500 as margin.
  EXPECT_EQ(v["totalCost"], 500);
  EXPECT_EQ(v["margin"], 500);
  EXPECT_EQ(v["amountPaid"], 0) << "costs do not touch payments";
  // Removes the part cost by its id, so only the other cost of 100 remains.
  v = ok(act(s, "DELETE", id, "costs/" + v["costs"][0]["id"].get<std::string>()));
  EXPECT_EQ(v["costs"].size(), 1u);
  EXPECT_EQ(v["partsCost"], 0);
}

TEST(PaymentsApi, HugeAmountsDoNotBreakAnything) {
  LiveServer s;
  const std::string id = intake(s)["id"];
  for (int i = 0; i < 3; ++i)
    refused(act(s, "POST", id, "payments", {{"amount", 9223372036854775807LL}}), "INVALID_AMOUNT");
  Reply r = act(s, "GET", id, "");
  EXPECT_EQ(r.status, 200);
  refused(act(s, "POST", id, "pay-balance"), "PRICE_REQUIRED");
  // The smallest 64-bit value is written as a subtraction because its digits alone do not fit a
  // long long. It is refused, not read as 0 like a small negative target, so the range check comes
  // first.
  refused(act(s, "POST", id, "paid", {{"paid", -9223372036854775807LL - 1}}), "INVALID_AMOUNT");
}

}  // namespace
}  // namespace norvane::repairtest
