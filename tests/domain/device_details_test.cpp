// The rules of the device members: cuts, condition codes, and the IMEI's
// digit tail used by the search.
#include "domain/device_details.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvane::domain {
namespace {

TEST(DeviceDetails, ImeiAndNoteAreTrimmedAndCutOnACharacterBoundary) {
  const std::string arabic = "\xd9\xa3";  // one two-byte digit
  std::string evenArabic;
  // Each letter starts at an even offset, so a cut at 40 or 500 bytes falls between two letters.
  // Putting one "a" in front shifts them to odd offsets, and the same cut then lands inside a
  // letter.
  for (int i = 0; i < 25; ++i) evenArabic += arabic;  // 50 bytes
  struct Case {
    const char* name;
    std::string in, want;
  };
  // In the fourth case byte 40 would be the second half of a letter's pair, so the cut moves back
  // to 39 bytes. In the last, the first 40 bytes are 39 letters and a space, and the space is
  // trimmed after the cut.
  const Case cases[] = {
      {"trimmed", "  356938035643809 \t", "356938035643809"},
      {"empty", "   ", ""},
      {"41 ASCII bytes cut to 40", std::string(41, '7'), std::string(40, '7')},
      {"a cut inside a letter moves back", "a" + evenArabic, ("a" + evenArabic).substr(0, 39)},
      {"no space left at the end of a cut", std::string(39, 'x') + " yz", std::string(39, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanImei(c.in), c.want) << c.name;
  std::string longNote;
  for (int i = 0; i < 300; ++i) longNote += arabic;  // 600 bytes
  // Trimming has to come before the cut as well: otherwise the leading space would use up one of
  // the 500 bytes.
  EXPECT_EQ(cleanConditionNote(" " + longNote + " "), longNote.substr(0, 500));
  // One byte plus 249 letters of two bytes makes 499; a 250th letter would need 501.
  EXPECT_EQ(cleanConditionNote("a" + longNote).size(), 499u);
  EXPECT_EQ(cleanConditionNote("  rayure coin  "), "rayure coin");
}

TEST(DeviceDetails, ConditionKeepsKnownCodesOnceInTheListOrder) {
  struct Case {
    std::vector<std::string> in, want;
  };
  // Codes are compared with case, so "no_power" is dropped like the unknown ones. The order of the
  // input has no effect on the result.
  const Case cases[] = {
      {{}, {}},
      {{"WATER_DAMAGE", "SCREEN_SCRATCHED"}, {"SCREEN_SCRATCHED", "WATER_DAMAGE"}},
      {{"NO_POWER", "NO_POWER", "no_power", "BROKEN", ""}, {"NO_POWER"}},
      {{"NO_BATTERY_COVER", "NO_SIM_TRAY", "FRAME_DENTED", "BACK_CRACKED", "SCREEN_CRACKED", "SCREEN_SCRATCHED",
        "WATER_DAMAGE", "NO_POWER"},
       {"SCREEN_SCRATCHED", "SCREEN_CRACKED", "BACK_CRACKED", "FRAME_DENTED", "NO_POWER", "WATER_DAMAGE",
        "NO_SIM_TRAY", "NO_BATTERY_COVER"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanCondition(c.in), c.want);
}

TEST(DeviceDetails, ImeiTailQueriesAndMatches) {
  struct Query {
    const char* q;
    const char* tail;
  };
  // A query becomes a tail when it holds at least four digits and nothing else but spaces. " 64
  // 3809 " gives 643809; three digits, a letter or a dash give an empty tail.
  const Query queries[] = {
      {"3809", "3809"}, {" 64 3809 ", "643809"}, {"380", ""}, {"38a9", ""}, {"", ""}, {"TR-0001", ""},
  };
  for (const Query& c : queries) EXPECT_EQ(imeiTailQuery(c.q), c.tail) << c.q;
  struct Match {
    const char* imei;
    const char* tail;
    bool want;
  };
  // Separators in the stored value are skipped, so 35-693803-564380-9 ends in 43809. An empty tail
  // must match nothing, or each search by plain text would match all repairs.
  const Match matches[] = {
      {"356938035643809", "3809", true},
      {"35-693803-564380-9", "43809", true},
      {"356938035643809", "3808", false},
      {"356938035643809", "5643", false},  // inside, not at the end
      {"SN 4471", "4471", true},
      {"471", "0471", false},
      {"", "4471", false},
      {"356938035643809", "", false},
  };
  for (const Match& c : matches) EXPECT_EQ(imeiEndsWith(c.imei, c.tail), c.want) << c.imei << " " << c.tail;
}

}  // namespace
}  // namespace norvane::domain
