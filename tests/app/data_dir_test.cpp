/*
 * Checks which folders DataDir and backupDir choose from the environment, and that what they
 * create is open to its owner only. Each test points the variables at temporary folders through
 * ScopedEnv, which is declared after those folders, so the old values are back before the folders
 * go. The returned path is compared with the expected one, and in the tests where creation can
 * succeed the folder is also looked up on disk.
 */
#include "app/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "support/temp_dir.h"

namespace norvane::app {
namespace {

// Sets variables for one test and puts the old values back after it.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name.c_str());
      // The value is copied before setenv runs, because setenv may invalidate the pointer from
      // getenv. An unset variable is kept as nullopt, not as an empty text, so the destructor
      // unsets it again.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

unsigned mode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  // The mask drops the file type bits, so a folder's mode compares directly with 0700.
  return st.st_mode & 0777;
}

TEST(DataDir, ChoosesTheMachineWideFolderFirst) {
  testing::TempDir pd, local, xdg;
  struct Case {
    const char* name;
    std::optional<std::string> programData, localAppData, xdgData;
    std::string want;
  };
  const Case cases[] = {
      {"ProgramData wins", pd.path().string(), local.path().string(), xdg.path().string(),
       pd.file("Norvane Software")},
      {"LOCALAPPDATA when ProgramData is empty", std::string(), local.path().string(), xdg.path().string(),
       local.file("Norvane Software")},
      {"LOCALAPPDATA when ProgramData is unset", std::nullopt, local.path().string(), std::nullopt,
       local.file("Norvane Software")},
      {"the user's data folder when both are empty", std::string(), std::string(), xdg.path().string(),
       xdg.file("Norvane Software")},
  };
  for (const Case& c : cases) {
    // All three variables are set or unset in each round, so no value from the machine running the
    // test can decide a case.
    ScopedEnv env({{"ProgramData", c.programData}, {"LOCALAPPDATA", c.localAppData}, {"XDG_DATA_HOME", c.xdgData}});
    EXPECT_EQ(DataDir(), c.want) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(c.want)) << c.name;
    EXPECT_EQ(mode(c.want), 0700u) << c.name;
  }
}

TEST(DataDir, CreatesMissingParents) {
  testing::TempDir pd;
  ScopedEnv env({{"ProgramData", pd.file("a/b")}});
  EXPECT_EQ(DataDir(), pd.file("a/b/Norvane Software"));
  EXPECT_TRUE(std::filesystem::is_directory(pd.file("a/b/Norvane Software")));
  // The parent made on the way gets the same closed mode as the last folder.
  EXPECT_EQ(mode(pd.file("a")), 0700u);
}

TEST(DataDir, AFolderThatCannotBeMadeIsLeftToTheOpen) {
  testing::TempDir pd;
  // A plain file stands where the parent folder should be, so no folder can be made under it; the
  // path must come back all the same.
  testing::writeFileBytes(pd.file("file"), "x");
  ScopedEnv env({{"ProgramData", pd.file("file")}});
  EXPECT_EQ(DataDir(), pd.file("file/Norvane Software"));
}

TEST(BackupDir, UnderTheHomeDocumentsFolder) {
  testing::TempDir home;
  ScopedEnv env({{"HOME", home.path().string()}});
  const std::string want = home.file("Documents/Norvane Software/Sauvegardes");
  EXPECT_EQ(backupDir(), want);
  EXPECT_TRUE(std::filesystem::is_directory(want));
  EXPECT_EQ(mode(want), 0700u);
  EXPECT_EQ(backupDir(), want) << "a second call finds the folder in place";
}

}  // namespace
}  // namespace norvane::app
