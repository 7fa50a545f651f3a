/*
 * Checks that renameNoReplace gives a file its final name only when that name is free. On a
 * refusal the source must stay where it was and whatever holds the name must be untouched, with
 * kNameTaken as the error text. The first test goes through the outcomes one after another; the
 * second lets two threads compete for one name, which a separate look followed by a rename would
 * not survive reliably. Both work on real files in a temporary folder.
 */
#include "platform/file_place.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/temp_dir.h"

namespace norvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(RenameNoReplace, NamesAFileOnlyWhereNothingIs) {
  norvane::testing::TempDir dir;
  const std::string from = dir.file("part é.tmp"), to = dir.file("archive é.nrvbak");
  norvane::testing::writeFileBytes(from, "new");
  ASSERT_TRUE(renameNoReplace(from, to));
  // The names are UTF-8 and hold "é". They go through utf8Path because std::filesystem on Windows
  // would read a narrow string in the system code page.
  EXPECT_FALSE(fs::exists(utf8Path(from)));
  EXPECT_EQ(norvane::testing::readFileBytes(to), "new");

  struct Case {
    const char* name;
    std::function<void(const std::string&)> occupy;
  };
  const Case cases[] = {
      {"a file", [](const std::string& p) { norvane::testing::writeFileBytes(p, "kept"); }},
      {"an empty folder", [](const std::string& p) { fs::create_directory(utf8Path(p)); }},
  };
  for (const Case& c : cases) {
    const std::string taken = dir.file(std::string("taken ") + c.name);
    c.occupy(taken);
    // The source is written anew because the successful rename above moved it away.
    norvane::testing::writeFileBytes(from, "new");
    Status st = renameNoReplace(from, taken);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().text, kNameTaken) << c.name;
    EXPECT_EQ(norvane::testing::readFileBytes(from), "new") << c.name << ": the file to name was lost";
    // Only the file case has bytes to compare; the folder cannot be read this way.
    if (fs::is_regular_file(utf8Path(taken))) {
      EXPECT_EQ(norvane::testing::readFileBytes(taken), "kept") << c.name;
    }
  }

  Status missing = renameNoReplace(dir.file("missing"), dir.file("elsewhere"));
  ASSERT_FALSE(missing);
  // A missing source fails too, but with another text, so a caller can tell a taken name from
  // other failures.
  EXPECT_NE(missing.error().text, kNameTaken);
}

// Two writers naming their files at the same moment: one name each time,
// never one file over the other.
TEST(RenameNoReplace, OfTwoAtOnceOneWins) {
  norvane::testing::TempDir dir;
  for (int round = 0; round < 50; ++round) {
    const std::string to = dir.file("archive-" + std::to_string(round));
    const std::string a = dir.file("a.tmp"), b = dir.file("b.tmp");
    norvane::testing::writeFileBytes(a, "a");
    norvane::testing::writeFileBytes(b, "b");
    // Holds both threads until each has arrived, so that the two renames start as close together
    // as possible.
    std::barrier start(2);
    // Each thread writes only its own status, and both are read after the joins, so no lock is
    // needed.
    Status sa, sb;
    std::thread ta([&] {
      start.arrive_and_wait();
      sa = renameNoReplace(a, to);
    });
    std::thread tb([&] {
      start.arrive_and_wait();
      sb = renameNoReplace(b, to);
    });
    ta.join();
    tb.join();
    ASSERT_NE(sa.has_value(), sb.has_value()) << "round " << round;
    const Status& lost = sa ? sb : sa;
    EXPECT_EQ(lost.error().text, kNameTaken);
    EXPECT_EQ(norvane::testing::readFileBytes(to), sa ? "a" : "b");
    // The loser's file is still under its temporary name; the winner's has moved to the target.
    fs::remove(utf8Path(sa ? b : a));
  }
}

}  // namespace
}  // namespace norvane::platform
