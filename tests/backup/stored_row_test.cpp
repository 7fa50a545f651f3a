/*
 * Holds isCanonicalRepairRow to the decoder and the encoder: a row may pass only if scanRepair and
 * repairToJson give back the same bytes. Records come from full() and bare(), canonical() turns
 * them into rows, and reencoded() supplies the answer the check is measured against. The first
 * test feeds it the encoder's own output, the second a table of rows that differ from that output
 * in one respect, and the third a full row with single bytes damaged. The first two judge both
 * answers; the third follows up only the rows that pass.
 */
#include "backup/stored_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "domain/device_details.h"
#include "domain/repair_record.h"

namespace norvane::backup {
namespace {

// The contract: a row passes exactly when decoding and encoding it again
// gives it back, with an id. Passing a row that does not is the fault that
// would change an archive; failing one that does only costs a decode.
// nullopt for a row the backup leaves out.
std::optional<std::string> reencoded(const std::string& row) {
  const domain::Repair r = domain::scanRepair(row);
  // nullopt compares unequal to every string, so a row without an id counts as not given back in
  // the comparisons below.
  if (r.ID.empty()) return std::nullopt;
  return json::dump(domain::repairToJson(r));
}

// The table of refused rows is cut out of this record's encoded text. Changing a value such as the
// 365 days, the label Vitre or the phone number makes the matching swap() there fail to find its
// text.
domain::Repair full() {
  domain::Repair r;
  r.ID = "0a1b2c3d4e5f60718293a4b5";
  r.Reference = "TR-12";
  r.TrackingCode = "23456789ABCDEFGHJKMNP";
  r.CustomerName = "Amine <B&B> \"Le Fixeur\"";
  r.CustomerPhone = "0551 23 45 67";
  r.CustomerLanguage = "ar";
  r.DeviceModel = "Galaxy A52 \\ 5G";
  // Newline, tab and the bytes 0x01 and 0x1f must be escaped in JSON; 0x7f lies just above that
  // range and need not be.
  r.Issue = "Écran cassé\n\tcoin\x01\x1f\x7f";
  r.Issue2 = "شاشة";
  r.Issue3 = "emoji \xF0\x9F\x93\xB1";
  r.Notes = "a/b \b\f\r";
  r.Status = "DELIVERED";
  r.NotRepairedReason = "pièce";
  r.TechnicianName = "Karim";
  r.Imei = "35-209900-176148-1 <sn>";
  // The order matters: the same codes with the first two exchanged are a row that must be refused
  // below.
  r.Condition = {"SCREEN_CRACKED", "FRAME_DENTED", "NO_BATTERY_COVER"};
  r.ConditionNote = "coin \"fêlé\"";
  // The highest value the tests show to survive; 366 in the table below does not come back.
  r.WarrantyDays = 365;
  r.Price = 4500;
  r.AmountPaid = -250;
  r.PaymentStatus = "PARTIAL";
  // One cost with its texts filled and one with an empty label and date, so a single row covers
  // both ways of writing an item.
  r.Costs = {{"c1", "PART", "Vitre", 1200, "2026-01-02T10:00:00Z"}, {"c2", "OTHER", "", 0, ""}};
  r.Payments = {{"p1", 1000, "CASH", "acompte", "2026-01-02T10:00:00Z"}, {"p2", -1250, "CARD", "", "x"}};
  r.History = {{"h1", "", "DEPOSITED", "", "2026-01-02T10:00:00Z"},
               {"h2", "DEPOSITED", "DELIVERED", "ok", "2026-01-03T10:00:00Z"}};
  r.CompletedAt = "2026-01-03T09:00:00Z";
  r.NotifiedAt = "2026-01-03T09:30:00Z";
  r.PickedUpAt = "2026-01-03T10:00:00Z";
  r.StatusChangedAt = "2026-01-03T10:00:00Z";
  r.CreatedAt = "2026-01-02T10:00:00Z";
  r.UpdatedAt = "2026-01-03T10:00:00Z";
  // Set to true so that the member is written; a row that says deleted is false does not come back
  // as it was.
  r.Deleted = true;
  return r;
}

// The id is the one thing a row cannot do without here. The row still spells out an empty
// reference, a null price and empty costs, which the table below replaces.
domain::Repair bare() {
  domain::Repair r;
  r.ID = "x";
  return r;
}

std::string canonical(const domain::Repair& r) { return json::dump(domain::repairToJson(r)); }

TEST(StoredRow, EveryRecordTheEncoderWritesPassesAsIs) {
  std::vector<domain::Repair> records = {full(), bare()};
  domain::Repair priced = bare();
  priced.Price = 0;
  // Eighteen nines, the longest run of nines that fits a signed 64-bit integer, whose maximum has
  // nineteen digits.
  priced.AmountPaid = 999999999999999999;
  records.push_back(priced);
  domain::Repair negative = bare();
  negative.Price = -999999999999999999;
  records.push_back(negative);
  // Each optional text of the full record left out in turn.
  for (std::string domain::Repair::*member :
       {&domain::Repair::TrackingCode, &domain::Repair::CustomerName, &domain::Repair::CustomerPhone, &domain::Repair::Issue2,
        &domain::Repair::Issue3, &domain::Repair::Notes, &domain::Repair::NotRepairedReason,
        &domain::Repair::TechnicianName, &domain::Repair::Imei, &domain::Repair::ConditionNote,
        &domain::Repair::CompletedAt, &domain::Repair::PickedUpAt}) {
    // Starts from a fresh full record, so exactly one text is missing in each row.
    domain::Repair r = full();
    r.*member = "";
    records.push_back(r);
  }
  // Unset and zero are different records and both have to survive the trip.
  for (auto days : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{30}}) {
    domain::Repair r = full();
    r.WarrantyDays = days;
    records.push_back(r);
  }
  // No code, one code, and the complete list in the order kConditionCodes gives.
  for (auto codes : {std::vector<std::string>{}, std::vector<std::string>{"SCREEN_SCRATCHED"},
                     std::vector<std::string>(domain::kConditionCodes.begin(), domain::kConditionCodes.end())}) {
    domain::Repair r = full();
    r.Condition = codes;
    records.push_back(r);
  }
  domain::Repair kept = full();
  kept.Deleted = false;
  kept.Price.reset();
  // Empties texts inside the list items, which the member loop above cannot reach. The indexes
  // rely on full() having a cost, a payment and two history steps.
  kept.Costs[0].Label = kept.Payments[0].Note = kept.History[1].FromStatus = kept.History[1].Note = "";
  records.push_back(kept);
  for (const domain::Repair& r : records) {
    const std::string row = canonical(r);
    EXPECT_TRUE(isCanonicalRepairRow(row)) << row;
    // Checks the premise as well: what the encoder wrote must decode to a record that encodes to
    // the same bytes.
    EXPECT_EQ(reencoded(row), row);
  }
}

TEST(StoredRow, RowsTheEncoderWouldWriteOtherwiseAreDecoded) {
  const std::string b = canonical(bare());
  const std::string f = canonical(full());
  // Replaces the first occurrence only. If the text is not found, the expectation fails and the
  // row is returned unchanged, so a stale entry in the table cannot go unnoticed.
  auto swap = [](std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // Some entries turn on exact values: C0 AF is an overlong slash, ED A0 80 a surrogate, F4 90 80
  // 80 the code point 0x110000, one past the last, and 9223372036854775808 is one more than a
  // signed 64-bit integer holds.
  const std::vector<std::string> rows = {
      "",
      "null",
      "[]",
      "\"text\"",
      "{}",
      "{\"id\":\"x\"}",
      b + " ",
      " " + b,
      b + "x",
      b.substr(0, b.size() - 1),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\""),
      swap(b, "{\"id\":\"x\"", "{\"ID\":\"x\""),
      swap(b, "{\"id\":\"x\"", "{\"id\" : \"x\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\\u0078\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\\/\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\\u001F\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\\u000a\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"<\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\xC3\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\xC0\xAF\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\xED\xA0\x80\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\xF4\x90\x80\x80\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"\t\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"x\",\"id\":\"y\""),
      swap(b, "{\"id\":\"x\"", "{\"id\":\"x\",\"extra\":1"),
      swap(b, "\"reference\":\"\",", "\"reference\":\"\",\"customerName\":\"\","),
      swap(b, "\"reference\":\"\",", "\"reference\":\"\",\"trackingCode\":\"\","),
      // The code anywhere but right after the reference.
      swap(swap(f, "\"trackingCode\":\"23456789ABCDEFGHJKMNP\",", ""), "\"customerPhone\":\"0551 23 45 67\",",
           "\"customerPhone\":\"0551 23 45 67\",\"trackingCode\":\"23456789ABCDEFGHJKMNP\","),
      swap(b, "\"price\":null", "\"price\":-0"),
      swap(b, "\"price\":null", "\"price\":01"),
      swap(b, "\"price\":null", "\"price\":1.0"),
      swap(b, "\"price\":null", "\"price\":1e3"),
      swap(b, "\"price\":null", "\"price\":\"5\""),
      swap(b, "\"price\":null", "\"price\":9223372036854775808"),
      swap(b, "\"amountPaid\":0", "\"amountPaid\":null"),
      swap(b, "\"costs\":[]", "\"costs\":null"),
      swap(b, "\"costs\":[]", "\"costs\":[ ]"),
      swap(b, "\"costs\":[]", "\"costs\":[{}]"),
      swap(b, "\"updatedAt\":\"\"", "\"updatedAt\":\"\",\"deleted\":false"),
      swap(b, "\"updatedAt\":\"\"", "\"updatedAt\":\"\",\"deleted\":1"),
      swap(f, "\"label\":\"Vitre\"", "\"label\":\"\""),
      swap(f, "\"method\":\"CASH\"", "\"method\":\"CASH\",\"method\":\"CARD\""),
      swap(f, "],\"payments\"", ",]\"payments\""),
      // Device members the decoder drops or reads otherwise.
      swap(f, "\"warrantyDays\":365", "\"warrantyDays\":366"),
      swap(f, "\"warrantyDays\":365", "\"warrantyDays\":0365"),
      swap(f, "\"warrantyDays\":365", "\"warrantyDays\":-1"),
      swap(f, "\"warrantyDays\":365", "\"warrantyDays\":1000"),
      swap(f, "\"warrantyDays\":365", "\"warrantyDays\":null"),
      swap(f, "\"SCREEN_CRACKED\",\"FRAME_DENTED\"", "\"FRAME_DENTED\",\"SCREEN_CRACKED\""),
      swap(f, "\"SCREEN_CRACKED\",\"FRAME_DENTED\"", "\"SCREEN_CRACKED\",\"SCREEN_CRACKED\""),
      swap(f, "\"SCREEN_CRACKED\",\"FRAME_DENTED\"", "\"SCREEN_CRACKED\",\"BENT\""),
      swap(f, "\"SCREEN_CRACKED\",\"FRAME_DENTED\"", "\"screen_cracked\",\"FRAME_DENTED\""),
      swap(f, "\"condition\":[\"SCREEN_CRACKED\",\"FRAME_DENTED\",\"NO_BATTERY_COVER\"]", "\"condition\":[]"),
      swap(f, "\"conditionNote\":\"coin \\\"fêlé\\\"\"", "\"conditionNote\":\"\""),
  };
  for (const std::string& row : rows) {
    EXPECT_FALSE(isCanonicalRepairRow(row)) << row;
    // Guards the table itself: a row that does come back unchanged would be a wrong entry, not a
    // fault of the check.
    EXPECT_NE(reencoded(row), row) << "the table holds a row that is canonical: " << row;
  }
}

// Any one byte taken out of, doubled in or changed in a canonical row: the
// check never passes a row the decoder would not give back.
TEST(StoredRow, NoDamagedRowPassesUnlessItStillEncodesToItself) {
  const std::string row = canonical(full());
  std::vector<std::string> damaged;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Works on a temporary copy, so row stays whole for the next variant. Each position yields
    // eight variants: one erased, one doubled and six overwritten.
    damaged.push_back(std::string(row).erase(i, 1));
    damaged.push_back(std::string(row).insert(i, 1, row[i]));
    for (char c : {' ', '"', '\\', '0', 'a', ','}) {
      std::string s = row;
      s[i] = c;
      damaged.push_back(s);
    }
  }
  int passed = 0;
  for (const std::string& s : damaged) {
    // A refused row is not followed up here; the first test is the one that catches refusals of
    // good rows.
    if (!isCanonicalRepairRow(s)) continue;
    ++passed;
    EXPECT_EQ(reencoded(s), s) << "passed, but decodes to another record: " << s;
  }
  // Without a single pass the comparison in the loop would never have run.
  EXPECT_GT(passed, 0) << "some changes inside texts keep a row canonical";
}

}  // namespace
}  // namespace norvane::backup
