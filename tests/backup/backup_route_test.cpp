// POST "backup/now" over real HTTP.
#include <gtest/gtest.h>

#include <filesystem>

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
  norvane::testing::EnvOverride env({{"HOME", home.path().string()}});
  LiveServer s;
  Reply r = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(r.status, 200) << r;
  const auto body = r.json();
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
  for (const auto& e : fs::recursive_directory_iterator(home.path()))
    EXPECT_FALSE(e.path().string().ends_with(".nrvbak")) << "a refused request wrote " << e.path();
}

}  // namespace
}  // namespace norvane::backup
