// Request bodies read into the operations' inputs: the codec's member
// rules (letter case ignored, wrong types absent, an undecodable body the
// empty record), and what a body says of the warranty.
#include "server/request_inputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvane::server {
namespace {

// Passes on a null pointer when nothing could be decoded, which the input functions read as a
// record with no members. Otherwise the reader gets a pointer into doc, so callers keep doc in a
// named variable while they read.
json::Reader readerOf(const std::optional<json::Value>& doc) { return json::Reader(doc ? &*doc : nullptr); }

TEST(RequestInputs, WarrantyChoiceOfABody) {
  struct Case {
    const char* body;
    // ok is false when the body is refused; given and days are then not compared. given tells an
    // explicit null (true, no days) from a missing member (false, no days).
    bool ok, given;
    std::optional<std::int64_t> days;
  };
  // Whole numbers from 0 to 365 are taken, with -1 and 366 just outside. A string or a boolean
  // counts as not given, but a number that is fractional or out of range is an error.
  const Case cases[] = {
      {R"({})", true, false, std::nullopt},
      {R"({"warrantyDays":null})", true, true, std::nullopt},
      {R"({"warrantyDays":0})", true, true, 0},
      {R"({"warrantyDays":365})", true, true, 365},
      {R"({"WARRANTYDAYS":30})", true, true, 30},
      {R"({"warrantyDays":30.0})", false, false, std::nullopt},  // the codec reads whole numbers only as integers
      {R"({"warrantyDays":"30"})", true, false, std::nullopt},
      {R"({"warrantyDays":true})", true, false, std::nullopt},
      {R"({"warrantyDays":366})", false, false, std::nullopt},
      {R"({"warrantyDays":-1})", false, false, std::nullopt},
      {R"({"warrantyDays":7.5})", false, false, std::nullopt},
      {R"({"warrantyDays":1e30})", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto doc = json::parseWhole(c.body);
    ASSERT_TRUE(doc) << c.body;
    const auto got = warrantyChoiceIn(json::Reader(&*doc));
    ASSERT_EQ(got.has_value(), c.ok) << c.body;
    if (!got) {
      EXPECT_EQ(got.error().text, "INVALID_WARRANTY") << c.body;
      continue;
    }
    EXPECT_EQ(got->given, c.given) << c.body;
    EXPECT_EQ(got->days, c.days) << c.body;
  }
}

TEST(RequestInputs, ActionBodiesFollowTheMemberRules) {
  struct Case {
    const char* name;
    const char* body;
    domain::StatusChangeInput status;
    domain::PaymentInput payment;
  };
  // Each body is read by both functions, so a shared member such as "note" must show up in both
  // expected records. Members not named in an initializer keep their defaults. Unlike a fractional
  // warranty, which is refused, a fractional amount is simply absent.
  const Case cases[] = {
      {"as sent", R"({"status":"QUEUED","note":"n","reason":"r","at":"t","amount":5,"method":"CARD"})",
       {"QUEUED", "n", "r", "t"}, {5, "CARD", "n", "t"}},
      {"letter case ignored", R"({"STATUS":"QUEUED","Amount":5})", {.Status = "QUEUED"}, {.Amount = 5}},
      {"an exact name wins", R"({"Status":"A","status":"B"})", {.Status = "B"}, {}},
      {"wrong types read as absent", R"({"status":7,"note":"n","amount":"5","method":null})", {.Note = "n"},
       {.Note = "n"}},
      {"a fraction is no amount", R"({"amount":2.5})", {}, {}},
      {"not JSON", R"(status=QUEUED)", {}, {}},
      {"not an object", R"(["QUEUED"])", {}, {}},
      {"only the first value", R"({"status":"QUEUED"} {"status":"DEPOSITED"})", {.Status = "QUEUED"}, {}},
  };
  for (const Case& c : cases) {
    // parseFirst stops after one value, so the second object in the last case is ignored and the
    // status stays QUEUED.
    const std::optional<json::Value> doc = json::parseFirst(c.body);
    const domain::StatusChangeInput s = statusChangeInputFrom(readerOf(doc));
    // Tying the members compares them as tuples, so the input types need no equality operator of
    // their own.
    EXPECT_EQ(std::tie(s.Status, s.Note, s.Reason, s.At),
              std::tie(c.status.Status, c.status.Note, c.status.Reason, c.status.At))
        << c.name;
    const domain::PaymentInput p = paymentInputFrom(readerOf(doc));
    EXPECT_EQ(std::tie(p.Amount, p.Method, p.Note, p.At),
              std::tie(c.payment.Amount, c.payment.Method, c.payment.Note, c.payment.At))
        << c.name;
  }
}

// The edit reads the whole body as one value (unlike the other routes), and
// only the exact spelling "price" with null clears the price.
TEST(RequestInputs, TheEditReadsTheWholeBody) {
  EXPECT_EQ(updateRepairInputFrom(R"({"notes":"a"})").Notes, "a");
  // The trailing "{}" spoils the whole body, so even the valid notes before it are dropped;
  // parseFirst would have kept them.
  EXPECT_FALSE(updateRepairInputFrom(R"({"notes":"a"} {})").Notes);
  EXPECT_FALSE(updateRepairInputFrom(R"(["notes"])").Notes);
  EXPECT_EQ(updateRepairInputFrom(R"({"NOTES":"a"})").Notes, "a");
  EXPECT_FALSE(updateRepairInputFrom(R"({"notes":1})").Notes);
  EXPECT_TRUE(updateRepairInputFrom(R"({"price":null})").ClearPrice);
  EXPECT_FALSE(updateRepairInputFrom(R"({"Price":null})").ClearPrice);
  EXPECT_TRUE(updateRepairInputFrom(R"({"clearPrice":true})").ClearPrice);
  // 400 is over the 365 limit. The edit reports this as a flag in the returned record, where
  // warrantyChoiceIn returns an error.
  EXPECT_TRUE(updateRepairInputFrom(R"({"warrantyDays":400})").WarrantyInvalid);
}

}  // namespace
}  // namespace norvane::server
