// POST "backup/now" over real HTTP.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "backup/backup.h"
#include "domain/repairs.h"
#include "base/times.h"
#include "support/repair_calls.h"

#include "support/archive_readers.h"
#include "support/live_server.h"
#include "support/env_override.h"
#include "support/temp_dir.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;
using apitest::LiveServer;
using apitest::Reply;

TEST(BackupRoute, WritesTodaysArchiveAndAnswersItsPath) {
  norvane::testing::TempDir home;
  // Locals are destroyed in reverse order: the server goes first, then the HOME override, then the
  // folder both relied on.
  norvane::testing::EnvOverride env({{"HOME", home.path().string()}});
  LiveServer s;
  Reply r = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(r.status, 200) << r;
  const auto body = r.json();
  // The size is pinned so that a member added to the answer fails here; the two expected ones are
  // then read by name.
  EXPECT_EQ(body.size(), 2u);
  EXPECT_EQ(body["ok"], true);
  const std::string path = body["path"];
  const fs::path folder = home.path() / "Documents" / "Norvane Software" / "Sauvegardes";
  EXPECT_EQ(fs::path(path).parent_path(), folder);
  EXPECT_TRUE(fs::path(path).is_absolute());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(archivetest::unzipTest(path).exitCode, 0);
}

TEST(BackupRoute, AnUnwritableFolderAnswers400WithTheErrorText) {
  norvane::testing::TempDir root;
  norvane::testing::writeFileBytes(root.file("not-a-folder"), "x");
  // HOME lies below a regular file, so creating any folder under it fails with ENOTDIR whatever
  // the user's rights, which permission bits would not ensure for root.
  norvane::testing::EnvOverride env({{"HOME", root.file("not-a-folder") + "/home"}});
  LiveServer s;
  Reply r = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(r.status, 400) << r;
  const auto body = r.json();
  EXPECT_EQ(body["statusCode"], 400);
  const std::string message = body["message"];
  EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
  EXPECT_NE(message.find("Sauvegardes"), std::string::npos) << message;
}

TEST(BackupRoute, NeedsTheSessionAndAPost) {
  norvane::testing::TempDir home;
  norvane::testing::EnvOverride env({{"HOME", home.path().string()}});
  LiveServer s;
  EXPECT_EQ(s.anon("POST", "/api/backup/now").status, 401);
  EXPECT_EQ(s.call("GET", "/api/backup/now").status, 404);
  // The whole tree is walked because a refused request must not write an archive in any folder,
  // not just the usual one.
  for (const auto& e : fs::recursive_directory_iterator(home.path()))
    EXPECT_FALSE(e.path().string().ends_with(".nrvbak")) << "a refused request wrote " << e.path();
}

// The backup reads its rows on a connection of its own: with a backup
// stopped halfway through its rows, the program still answers, takes a
// new repair, and the archive holds the state from before it.
TEST(BackupRoute, RequestsAreAnsweredWhileABackupReadsItsRows) {
  norvane::testing::TempDir home;
  norvane::testing::EnvOverride env({{"HOME", home.path().string()}});
  LiveServer s;
  constexpr int kRows = 3000;
  {
    store::Store::Held held = s.store().lock();
    for (int i = 0; i < kRows; ++i) {
      domain::Repair r;
      r.ID = domain::newID().value();
      r.Reference = "TR-" + std::to_string(i + 1);
      r.DeviceModel = "Galaxy";
      r.Issue = "Ecran";
      r.Status = "DEPOSITED";
      r.PaymentStatus = "UNPAID";
      // Row 0 is dated 3000 minutes ago and the last row 1 minute ago, so creation order follows i
      // and no row lies in the future.
      r.CreatedAt = r.StatusChangedAt = formatISO(nowSeconds() - std::chrono::minutes(kRows - i));
      ASSERT_TRUE(domain::save(held, r));
    }
  }

  // mu guards the three flags, which the probe, the backup thread and the test thread share.
  std::mutex mu;
  std::condition_variable cv;
  bool reading = false, released = false, finished = false;
  BackupProbe probe{kRows / 2, [&] {
    std::unique_lock lock(mu);
    reading = true;
    cv.notify_all();
    // Waiting gives up mu, so the test thread can see reading and later set released while the
    // backup stays stopped here.
    cv.wait(lock, [&] { return released; });
  }};
  const std::string path = home.file("norvane-2026-01-01.nrvbak");
  Status written;
  std::thread backup([&] {
    // written is set without the lock; that is sound because the test reads it only after
    // release() has joined the thread.
    written = writeBackup(s.store(), path, probe);
    std::lock_guard lock(mu);
    finished = true;
    cv.notify_all();
  });
  // Lets the probe go on and joins the thread; the joinable check makes a second call harmless.
  auto release = [&] {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
    if (backup.joinable()) backup.join();
  };
  {
    std::unique_lock lock(mu);
    // finished is watched too: a backup that fails before reaching the probe would otherwise leave
    // this wait hanging.
    cv.wait(lock, [&] { return reading || finished; });
  }
  // EXPECT, not ASSERT, from here to release(): an early return would destroy a std::thread that
  // is still joinable, and that terminates the whole test program.
  EXPECT_FALSE(finished) << "the backup never paused";

  EXPECT_EQ(s.call("GET", "/api/status").status, 200);
  Reply list = s.call("GET", "/api/repairs");
  EXPECT_EQ(list.status, 200) << list;
  const auto made = repairtest::intake(s);
  const std::string madeId = made.value("id", "");
  EXPECT_FALSE(madeId.empty());
  release();

  ASSERT_TRUE(written) << written.error().text;
  const auto info = archivetest::pythonZipInfo(path);
  ASSERT_EQ(info["entries"].size(), 2u);
  const auto bundle = nlohmann::json::parse(info["entries"][1]["text"].get<std::string>());
  // 3000 and not 3001: the repair taken during the pause must be absent from the rows, and below
  // from the count in the first entry as well.
  ASSERT_EQ(bundle["repairs"].size(), static_cast<std::size_t>(kRows)) << "the archive mixes two states";
  for (const auto& r : bundle["repairs"]) EXPECT_NE(r["id"], madeId);
  EXPECT_EQ(nlohmann::json::parse(info["entries"][0]["text"].get<std::string>())["repairs"], kRows);
}

}  // namespace
}  // namespace norvane::backup
