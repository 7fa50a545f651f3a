#include "domain/repair_record.h"

#include <gtest/gtest.h>

#include "domain/repairs.h"
#include "store/sql.h"
#include "base/text.h"
#include "support/db_helpers.h"
#include "support/failing_random.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::domain {
namespace {

TEST(RepairRecord, StoredFormMembersAndOmissions) {
  Repair r;
  r.ID = "a";
  r.Reference = "TR-0001";
  r.DeviceModel = "A52";
  r.Issue = "Ecran";
  r.Status = "DEPOSITED";
  r.PaymentStatus = "UNPAID";
  r.StatusChangedAt = r.CreatedAt = r.UpdatedAt = "2026-12-01T10:00:00Z";
  EXPECT_EQ(json::dump(repairToJson(r)),
            R"({"id":"a","reference":"TR-0001","deviceModel":"A52","issue":"Ecran","status":"DEPOSITED",)"
            R"("price":null,"amountPaid":0,"paymentStatus":"UNPAID","costs":[],"payments":[],"history":[],)"
            R"("statusChangedAt":"2026-12-01T10:00:00Z","createdAt":"2026-12-01T10:00:00Z",)"
            R"("updatedAt":"2026-12-01T10:00:00Z"})");
  r.Deleted = true;
  r.Price = 0;
  EXPECT_NE(json::dump(repairToJson(r)).find(R"("price":0,)"), std::string::npos);
  EXPECT_NE(json::dump(repairToJson(r)).find(R"("deleted":true})"), std::string::npos);
}

TEST(RepairRecord, ScanFillsMissingListsAndSkipsWrongTypes) {
  Repair r = scanRepair(R"({"id":"a","price":"12","amountPaid":300,"costs":null,"deviceModel":5,
                            "history":[{"id":"h","toStatus":"DEPOSITED","createdAt":"t"}]})");
  EXPECT_EQ(r.ID, "a");
  EXPECT_FALSE(r.Price);
  EXPECT_EQ(r.AmountPaid, 300);
  EXPECT_EQ(r.DeviceModel, "");
  EXPECT_TRUE(r.Costs.empty());
  EXPECT_TRUE(r.Payments.empty());
  ASSERT_EQ(r.History.size(), 1u);
  EXPECT_EQ(r.History[0].ToStatus, "DEPOSITED");
  const std::string written = json::dump(repairToJson(r));
  EXPECT_NE(written.find(R"("costs":[],"payments":[])"), std::string::npos);
}

TEST(RepairRecord, CustomerLanguageAndNotifiedAt) {
  struct Case {
    const char* stored;
    const char* language;
    const char* notified;
  };
  const Case cases[] = {
      {R"({"customerLanguage":"ar","notifiedAt":"2026-12-02T08:00:00Z"})", "ar", "2026-12-02T08:00:00Z"},
      {R"({"CustomerLanguage":"fr","NOTIFIEDAT":"t"})", "fr", "t"},
      {R"({"customerLanguage":1,"notifiedAt":true})", "", ""},
      {R"({"customerLanguage":null,"notifiedAt":null})", "", ""},
      {R"({})", "", ""},
  };
  for (const Case& c : cases) {
    Repair r = scanRepair(c.stored);
    EXPECT_EQ(r.CustomerLanguage, c.language) << c.stored;
    EXPECT_EQ(r.NotifiedAt, c.notified) << c.stored;
    const std::string written = json::dump(repairToJson(r));
    EXPECT_EQ(written.find("customerLanguage") != std::string::npos, *c.language != 0) << written;
    EXPECT_EQ(written.find("notifiedAt") != std::string::npos, *c.notified != 0) << written;
  }
  Repair r;
  r.CustomerPhone = "0551234567";
  r.CustomerLanguage = "ar";
  r.CompletedAt = "c";
  r.NotifiedAt = "n";
  r.PickedUpAt = "p";
  const std::string written = json::dump(repairToJson(r));
  EXPECT_NE(written.find(R"("customerPhone":"0551234567","customerLanguage":"ar","deviceModel")"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("completedAt":"c","notifiedAt":"n","pickedUpAt":"p")"), std::string::npos) << written;
}

TEST(RepairRecord, PaymentStatusRule) {
  struct Case {
    std::int64_t paid;
    std::optional<std::int64_t> price;
    const char* want;
  };
  const Case cases[] = {{0, 2000, "UNPAID"},   {-5, 2000, "UNPAID"},   {500, 2000, "PARTIAL"},
                        {2000, 2000, "PAID"},  {2500, 2000, "PAID"},   {100, 0, "PAID"},
                        {500, std::nullopt, "PARTIAL"}, {0, std::nullopt, "UNPAID"}};
  for (const Case& c : cases) EXPECT_EQ(paymentStatusOf(c.paid, c.price), c.want) << c.paid;
}

TEST(RepairRecord, ActionTimeWindow) {
  const Seconds now = nowSeconds();
  struct Case {
    std::string at;
    bool kept;
  };
  const Case cases[] = {
      {formatISO(now - std::chrono::hours{1}), true},
      {formatISO(now - std::chrono::days{7} + std::chrono::minutes{1}), true},
      {formatISO(now - std::chrono::days{8}), false},
      {formatISO(now + std::chrono::minutes{1}), false},
      {"hier", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const Seconds t = actionTime(c.at);
    if (c.kept) {
      EXPECT_EQ(formatISO(t), c.at);
    } else {
      EXPECT_LE(std::chrono::abs(t - nowSeconds()), std::chrono::seconds{2}) << c.at;
    }
  }
  const std::string offset = formatISO(now - std::chrono::hours{2});  // as +01:00
  auto parsed = parseISO(offset);
  const auto local = *parsed + std::chrono::hours{1};
  std::string withOffset = formatISO(local);
  withOffset.replace(withOffset.size() - 1, 1, "+01:00");
  EXPECT_EQ(formatISO(actionTime(withOffset)), offset);
}

TEST(RepairRecord, NewIDsAreTwentyFourHexDigitsOrAFailureNeverAMadeUpID) {
  auto a = newID(), b = newID();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 24u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos) << *a;
  EXPECT_NE(*a, *b);
  {
    testing::FailingRandom failing(0);
    auto failed = newID();
    ASSERT_FALSE(failed) << *failed;
    EXPECT_EQ(failed.error().text, "RANDOM_SOURCE_FAILED");
  }
  EXPECT_TRUE(newID()) << "the system's source is back";
}

TEST(RepairRecord, ReferencesPadToFourDigitsAtLeast) {
  testing::TempStore s;
  ASSERT_TRUE(s);
  store::Store::Held held = s->lock();
  EXPECT_EQ(nextRef(held, "TR"), "TR-0001");
  EXPECT_EQ(nextRef(held, "RP"), "RP-0002");
  store::execScript(held.db(), "UPDATE seq SET n=9999 WHERE name='repair'");
  EXPECT_EQ(nextRef(held, "TR"), "TR-10000");
}

TEST(Phone, Normalize) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"0551 23 45 67", "0551234567"}, {"+213 551 23 45 67", "0551234567"}, {"00213551234567", "0551234567"},
      {"213551234567", "0551234567"},  {"2135512345678", "2135512345678"},  {"00213", "0"},
      {"tel: 05-51", "0551"},          {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizePhone(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace norvane::domain
