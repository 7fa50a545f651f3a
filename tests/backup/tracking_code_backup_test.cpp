// A repair's tracking code goes into the archive with its record and comes
// back from it, so a customer's link still opens the repair on the PC a
// backup was restored on.
#include <gtest/gtest.h>

#include "backup/backup.h"
#include "backup/restore.h"
#include "support/repair_calls.h"
#include "support/temp_dir.h"

namespace norvane::repairtest {
namespace {

TEST(TrackingCodeBackup, TheCodeTravelsInTheArchiveAndOpensTheRepairAfterARestore) {
  testing::TempDir folder;
  LiveServer before;
  const Json a = intake(before), b = intake(before, {{"customerName", "Yacine"}});
  auto written = backup::BackupAuto(before.store(), folder.path().string());
  ASSERT_TRUE(written) << written.error().text;
  const std::string archive = testing::readFileBytes(*written);

  LiveServer after;
  auto restored = backup::RestoreArchive(after.store(), archive, folder.path().string());
  ASSERT_TRUE(restored) << restored.error().text;
  for (const Json& view : {a, b}) {
    const std::string id = view["id"], code = view["trackingCode"];
    EXPECT_EQ(after.call("GET", "/api/repairs/" + id).json()["trackingCode"], code);
    const Reply found = after.call("GET", "/api/tracking/" + code);
    ASSERT_EQ(found.status, 200) << found;
    EXPECT_EQ(found.json()["id"], id);
  }
}

}  // namespace
}  // namespace norvane::repairtest
