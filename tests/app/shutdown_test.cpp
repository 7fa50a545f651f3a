// The program's one way out: the worker, then the backup, then the store,
// whatever they were doing at that moment.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/bootstrap.h"
#include "store/outbox.h"
#include "support/archive_readers.h"
#include "support/fake_cloud.h"
#include "support/sync_fixture.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"
#include "sync/wake_queue.h"
#include "domain/open_shop.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;
using synctest::addRepairs;
using synctest::setToken;
using testing::CloudAnswer;
using testing::FakeCloud;

TEST(Shutdown, CutsAPushShortKeepsEveryUnsentRowAndClosesTheStoreWhole) {
  testing::TempDir dir;
  const std::string db = dir.file("norvane.db");
  const std::string backups = dir.file("Sauvegardes");
  FakeCloud cloud;
  // Held until cancelled: only the shutdown can end this push.
  cloud.answer({CloudAnswer::Hold, 200, R"({"ok":true})"});
  sync::WakeQueue wake;

  app::App app;
  app.Store = testing::openStore(db);
  ASSERT_TRUE(app.Store);
  setToken(*app.Store, synctest::kToken);
  addRepairs(*app.Store, 3);
  app.Accounts = std::make_shared<const sync::CloudAccounts>(app.Store, sync::CloudEnvironment{}, cloud.url());
  app.Syncer = sync::Syncer::NewSyncer(app.Store, app.Accounts, "1.0.0", synctest::kFingerprint, wake, 1h, 120s);
  app.Syncer->Start();
  ASSERT_TRUE(cloud.waitForRequests(1)) << "the push never reached the cloud";
  // A backup starts at once and may be anywhere in its work.
  app.Backup = std::make_unique<backup::DailyBackup>(app.Store, [&] { return backups; });

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(app::Shutdown(app));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "the push in flight was waited for, not cut";
  EXPECT_TRUE(app::Shutdown(app)) << "a second call must do nothing";

  EXPECT_FALSE(std::filesystem::exists(db + "-wal")) << "the store was not closed whole";
  // A backup cut off leaves no temporary file; one that finished is whole.
  if (std::filesystem::exists(backups)) {
    for (const auto& entry : std::filesystem::directory_iterator(backups)) {
      const std::string name = entry.path().filename().string();
      ASSERT_TRUE(name.ends_with(".nrvbak")) << "left behind: " << name;
      EXPECT_EQ(archivetest::unzipTest(entry.path().string()).exitCode, 0) << name << " is not whole";
    }
  }
  auto reopened = testing::openStore(db);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(store::PendingCount(*reopened), 3) << "unsent rows were lost";
  reopened->Close();
}

}  // namespace
}  // namespace norvane
