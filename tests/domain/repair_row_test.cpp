// The row reader that skips the JSON document gives what the document
// reader gives, for the rows the store writes and for every other text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/live_repairs.h"
#include "domain/repair_record.h"
#include "domain/repair_row.h"

namespace norvane::domain {
namespace {

std::string recordText(const Repair& r) { return json::dump(repairToJson(r)); }

// Everything the model keeps of a record: the record without its lines,
// and the facts worked out from them.
std::string modelText(Repair r) {
  const views::LiveRepair e = views::liveEntry(std::move(r), 1);
  const views::RepairFacts& f = e.facts;
  auto opt = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  std::string out = recordText(e.repair) + " stage=" + std::to_string(static_cast<int>(f.stage)) +
                    " costs=" + std::to_string(f.partsCost) + "/" + std::to_string(f.otherCost) + "/" +
                    std::to_string(f.totalCost) + " margin=" + opt(f.margin) + " times=" + opt(f.created) + "/" +
                    opt(f.completed) + "/" + opt(f.statusChanged) + " search=" + f.searchText +
                    " customer=" + f.customerKey + " paid";
  for (std::size_t i = 0; i < f.paymentTimes.size(); ++i)
    out += " " + opt(f.paymentTimes[i]) + ":" + std::to_string(f.paymentAmounts[i]);
  return out;
}

// When the fast reader answers, its answer is the document reader's, whole
// and for the model; decodeStoredRow always is.
void expectSameAsDocumentReader(const std::string& text, const std::string& what, bool alsoDecode = true) {
  const Repair slow = scanRepair(text);
  if (auto fast = readStoredRow(text)) {
    EXPECT_EQ(recordText(*fast), recordText(slow)) << what << "\n" << text;
  }
  if (auto fast = readStoredRow(text, RowLines::kForModel)) {
    EXPECT_EQ(modelText(*fast), modelText(slow)) << what << " (for the model)\n" << text;
  }
  if (alsoDecode) {
    EXPECT_EQ(recordText(decodeStoredRow(text)), recordText(slow)) << what << "\n" << text;
  }
}

std::vector<Repair> storedRecords() {
  Repair full;
  full.ID = "a1b2c3d4e5f6a1b2c3d4e5f6";
  full.Reference = "TR-0042";
  full.TrackingCode = "QRSTUVWXYZ23456789ABC";
  full.CustomerName = "Élodie \"la\" Benali <vip> & co \\ \t\n\x01 محمد 😀";
  full.CustomerPhone = "0550123456";
  full.CustomerLanguage = "ar";
  full.DeviceModel = "iPhone 12 Pro";
  full.Issue = "Écran cassé";
  full.Issue2 = "Batterie";
  full.Issue3 = "Caméra \u00a0/ x";
  full.Notes = "line one\r\nline two\b\f";
  full.Status = "NOT_REPAIRED";
  full.NotRepairedReason = "Pièce introuvable";
  full.TechnicianName = "Karim";
  full.Imei = "356938035643809";
  full.Condition = {"SCREEN_SCRATCHED", "WATER_DAMAGE"};
  full.ConditionNote = "Coin abîmé";
  full.WarrantyDays = 90;
  full.Price = 9000;
  full.AmountPaid = -150;
  full.PaymentStatus = "UNPAID";
  full.Costs = {{"c1", "PART", "Écran", 3500, "2026-11-01T10:00:00Z"}, {"c2", "OTHER", "", -200, "2026-11-01T10:00:00Z"},
                {"c3", "part", "lower-case type", 9007199254740993, "2026-11-01T10:00:00Z"}};
  full.Payments = {{"p1", 100, "CASH", "Acompte", "2026-11-01T10:00:00Z"}, {"p2", -250, "CARD", "", "not a time"}};
  full.History = {{"h1", "", "DEPOSITED", "", "2026-11-01T10:00:00Z"},
                  {"h2", "DEPOSITED", "NOT_REPAIRED", "rendu <sans> réparation", "2026-11-02T10:00:00Z"}};
  full.CompletedAt = "2026-11-02T10:00:00Z";
  full.NotifiedAt = "2026-11-02T11:00:00Z";
  full.PickedUpAt = "2026-11-03T10:00:00Z";
  full.StatusChangedAt = "2026-11-02T10:00:00Z";
  full.CreatedAt = "2026-11-01T10:00:00Z";
  full.UpdatedAt = "2026-11-03T10:00:00Z";
  full.Deleted = true;

  Repair bare;  // every optional member left out, no lines, no price
  bare.ID = "b";
  bare.Status = "DEPOSITED";

  Repair limits = full;
  limits.Deleted = false;
  limits.WarrantyDays = 0;
  limits.Price = -999999999999999999;
  limits.AmountPaid = 999999999999999999;
  limits.Condition = {"NO_BATTERY_COVER"};
  limits.CustomerPhone.clear();
  limits.TrackingCode.clear();
  limits.Costs.clear();
  limits.History.clear();
  return {full, bare, limits};
}

TEST(RepairRow, StoredRowsAreReadWithoutTheDocument) {
  for (const Repair& r : storedRecords()) {
    const std::string text = recordText(r);
    ASSERT_TRUE(readStoredRow(text).has_value()) << text;
    ASSERT_TRUE(readStoredRow(text, RowLines::kForModel).has_value()) << text;
    EXPECT_EQ(recordText(*readStoredRow(text)), text) << "the whole record, lines included";
    expectSameAsDocumentReader(text, "as stored");
  }
}

TEST(RepairRow, OtherTextsReadAsTheDocumentReaderReadsThem) {
  const std::string stored = recordText(storedRecords()[1]);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"not JSON", "not json"},
      {"an array", "[1,2]"},
      {"white space around", " " + stored + "\n"},
      {"text after the value", stored + " trailing"},
      {"a member in another case", R"({"ID":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"members in another order", R"({"reference":"R","id":"x","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a repeated member", R"({"id":"x","id":"y","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a price as text", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":"12","amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a fractional price", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":1.5,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"an exponent", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":1e3,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a leading zero", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":012,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"an amount past 64 bits", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":18446744073709551616,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"nineteen digits", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":9223372036854775807,"amountPaid":-9223372036854775808,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"null lines", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":null,"payments":null,"history":null,"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a surrogate pair", R"({"id":"\ud83d\ude00","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a lone surrogate", R"({"id":"\ud83d","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"escapes the encoder does not write", R"({"id":"\/\u00e9\u0041\u20AC\u0000","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a bad escape", R"({"id":"\x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a raw control character", "{\"id\":\"a\x01\",\"reference\":\"\",\"deviceModel\":\"\",\"issue\":\"\",\"status\":\"QUEUED\",\"price\":null,\"amountPaid\":0,\"paymentStatus\":\"\",\"costs\":[],\"payments\":[],\"history\":[],\"statusChangedAt\":\"\",\"createdAt\":\"\",\"updatedAt\":\"\"}"},
      {"bytes that are not UTF-8", "{\"id\":\"a\xC3\x28\xED\xA0\x80\xF4\x90\x80\x80\",\"reference\":\"\",\"deviceModel\":\"\",\"issue\":\"\",\"status\":\"QUEUED\",\"price\":null,\"amountPaid\":0,\"paymentStatus\":\"\",\"costs\":[],\"payments\":[],\"history\":[],\"statusChangedAt\":\"\",\"createdAt\":\"\",\"updatedAt\":\"\"}"},
      {"an overlong form", "{\"id\":\"\xC0\xAF\",\"reference\":\"\",\"deviceModel\":\"\",\"issue\":\"\",\"status\":\"QUEUED\",\"price\":null,\"amountPaid\":0,\"paymentStatus\":\"\",\"costs\":[],\"payments\":[],\"history\":[],\"statusChangedAt\":\"\",\"createdAt\":\"\",\"updatedAt\":\"\"}"},
      {"unknown condition codes and a warranty out of range", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","condition":["WATER_DAMAGE","BENT","SCREEN_CRACKED","WATER_DAMAGE"],"warrantyDays":400,"price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"empty optional texts written out", R"({"id":"x","reference":"","customerName":"","deviceModel":"","issue":"","notes":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[{"id":"c","type":"PART","label":"","amount":5,"createdAt":""}],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"deleted written false", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":"","deleted":false})"},
      {"a line with an extra member", R"({"id":"x","reference":"","deviceModel":"","issue":"","status":"QUEUED","price":null,"amountPaid":0,"paymentStatus":"","costs":[],"payments":[{"id":"p","amount":5,"method":"CASH","receivedAt":"","extra":1}],"history":[],"statusChangedAt":"","createdAt":"","updatedAt":""})"},
      {"a cut text", stored.substr(0, stored.size() - 1)},
  };
  for (const auto& [what, text] : cases) expectSameAsDocumentReader(text, what);
}

// Every stored text spoilt one byte at a time (dropped, doubled, turned
// into a quote, a backslash, a digit, a brace or a byte past ASCII): the
// fast reader either declines or agrees with the document reader.
TEST(RepairRow, SpoiltRowsNeverReadOtherwise) {
  const char replacements[] = {'"', '\\', '7', '}', ',', 'A', '\xC3'};
  for (const Repair& r : storedRecords()) {
    const std::string text = recordText(r);
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::vector<std::string> spoilt = {text.substr(0, i) + text.substr(i + 1), text.substr(0, i + 1) + text.substr(i)};
      for (char c : replacements) {
        std::string t = text;
        t[i] = c;
        spoilt.push_back(t);
      }
      for (const std::string& t : spoilt) expectSameAsDocumentReader(t, "spoilt at " + std::to_string(i), false);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace norvane::domain
