// Records as earlier versions stored them (tests/testdata/records/, one
// stored row a line) read back and written again give the same bytes, by
// every reader of stored rows: the document reader, the fast row reader,
// the restore's decoding and the backup's as-stored check.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "backup/stored_row.h"
#include "json/codec.h"
#include "domain/repair_record.h"
#include "domain/repair_row.h"
#include "domain/settings.h"

namespace norvane::domain {
namespace {

std::vector<std::string> linesOf(const std::string& name) {
  std::ifstream in(std::string(NORVANE_TESTDATA) + "/records/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(StoredBytes, RepairsReadBackAndWriteTheSameBytesByEveryReader) {
  const std::vector<std::string> rows = linesOf("stored_repairs.jsonl");
  ASSERT_FALSE(rows.empty()) << "the vectors file is missing";
  for (const std::string& row : rows) {
    auto again = [](const Repair& r) { return json::dump(repairToJson(r)); };
    EXPECT_EQ(again(scanRepair(row)), row) << "document reader";
    const auto fast = readStoredRow(row);
    ASSERT_TRUE(fast.has_value()) << "the fast reader leaves a stored row to the document reader\n" << row;
    EXPECT_EQ(again(*fast), row) << "fast reader";
    EXPECT_TRUE(readStoredRow(row, RowLines::kForModel).has_value()) << row;
    const auto parsed = json::parseWhole(row);
    ASSERT_TRUE(parsed.has_value());
    const auto restorable = restorableRepair(*parsed);
    ASSERT_TRUE(restorable.has_value());
    EXPECT_EQ(again(*restorable), row) << "restore's decoding";
    EXPECT_TRUE(backup::isCanonicalRepairRow(row)) << "a backup would decode a row it can take as stored\n" << row;
  }
}

TEST(StoredBytes, SettingsReadBackAndWriteTheSameBytes) {
  const std::vector<std::string> rows = linesOf("stored_settings.jsonl");
  ASSERT_FALSE(rows.empty()) << "the vectors file is missing";
  for (const std::string& row : rows) {
    EXPECT_EQ(json::dump(settingsToJson(settingsFromJson(row))), row);
    const auto parsed = json::parseWhole(row);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(json::dump(settingsToJson(settingsFromValue(*parsed))), row);
  }
}

}  // namespace
}  // namespace norvane::domain
