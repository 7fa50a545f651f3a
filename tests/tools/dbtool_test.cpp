// norvane-dbtool, run as support staff run it.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/store.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane {
namespace {

using testing::TempDir;

// The tests that use this file work on a copy and compare the copy with it afterwards, which shows
// that the tool wrote nothing to the database.
const std::string kReferenceDb = std::string(NORVANE_TESTDATA) + "/adiantum/reference-db/reference.db";
const std::string kReferenceKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

// Runs the built program with the given arguments. Standard input is empty unless a path is given,
// so a key read from "-" then finds no digits.
testing::ProcessResult dbtool(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null") {
  std::vector<std::string> argv = {testing::builtProgram("norvane-dbtool")};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::runProcess(argv, {}, stdinPath);
}

TEST(DbTool, PrintsRowsAsJsonArrays) {
  TempDir dir;
  const std::string copy = dir.file("reference.db");
  std::filesystem::copy_file(kReferenceDb, copy);
  auto r = dbtool({"--hexkey", kReferenceKey, copy, "SELECT id, name FROM users ORDER BY id"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[0,\"go\"]\n[1,\"zig\"]\n[2,\"whatever\"]\n");
  EXPECT_EQ(testing::readFileBytes(copy), testing::readFileBytes(kReferenceDb));

  // One array is printed for each row, across both statements. A blob comes out as lower-case
  // hexadecimal digits, and quotes are escaped while "<" is not. The smallest 64-bit integer must
  // keep all its digits, which a detour through a double would lose.
  r = dbtool({"--hexkey", kReferenceKey, copy,
              "SELECT NULL, 1.5, x'00ff', 'a\"<b>', -9223372036854775808; PRAGMA user_version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[null,1.5,\"00ff\",\"a\\\"<b>\",-9223372036854775808]\n[765403]\n");
}

TEST(DbTool, TakesTheKeyFromAFileOrStandardInput) {
  TempDir dir;
  const std::string copy = dir.file("reference.db");
  std::filesystem::copy_file(kReferenceDb, copy);
  const std::string sql = "SELECT id FROM users ORDER BY id";
  struct Case {
    const char* name;
    std::string fileText;
    bool fromStdin;
  };
  // White space around the key is dropped and the case of the digits does not matter.
  const Case cases[] = {
      {"bare digits", kReferenceKey, false},
      {"a line as an editor writes it", kReferenceKey + "\n", false},
      {"CRLF and spaces around", "  \t" + kReferenceKey + " \r\n\r\n", false},
      {"upper-case digits", "46AEB87317FB5A4BAC8313C87BEA048FA3DF146DDA9243740DC5E9F273D1C893", false},
      {"standard input", kReferenceKey + "\n", true},
  };
  for (const Case& c : cases) {
    const std::string keyFile = dir.file("key.txt");
    testing::writeFileBytes(keyFile, c.fileText);
    // In the standard input case the same key file is fed to the program as its input, and "-"
    // takes the place of the file name.
    auto r = c.fromStdin ? dbtool({"--hexkey-file", "-", copy, sql}, keyFile)
                         : dbtool({"--hexkey-file", keyFile, copy, sql});
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "[0]\n[1]\n[2]\n") << c.name;
  }
  EXPECT_EQ(testing::readFileBytes(copy), testing::readFileBytes(kReferenceDb));
}

TEST(DbTool, ReadsALiveWalDatabaseWithoutChangingIt) {
  TempDir dir;
  const std::string path = dir.file("norvane.db");
  // The store stays open during the whole test, so the tool reads a database that another
  // connection is using, and the new row may still be only in the write-ahead log.
  auto s = testing::openStore(path);
  ASSERT_TRUE(s);
  {
    // The lock is given back before the tool runs.
    store::Store::Held held = s->lock();
    ASSERT_TRUE(s->kvSet(held, "guideSeen", "1"));
  }
  auto r = dbtool({"--hexkey", testing::kTestKey, path, "SELECT k, v FROM kv"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[\"guideSeen\",\"1\"]\n");
  // The tool must refuse a statement that writes. Reading the value through the open store then
  // shows that the row is still there.
  r = dbtool({"--hexkey", testing::kTestKey, path, "DELETE FROM kv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(s->KvGet("guideSeen"), "1");
}

TEST(DbTool, FailuresAreOneLineAndExitOne) {
  TempDir dir;
  const std::string copy = dir.file("reference.db");
  std::filesystem::copy_file(kReferenceDb, copy);
  // This has the size of a small database but not the contents of one, so it must fail as a
  // damaged file and not as a missing one.
  testing::writeFileBytes(dir.file("damaged.db"), std::string(8192, '\x5a'));
  const std::string otherKey = testing::kOtherKey;
  // With its white space dropped this key file is empty. The next one holds 128 digits and a line
  // break between them, which must not pass as a key by using the first line alone.
  testing::writeFileBytes(dir.file("empty.key"), " \n");
  testing::writeFileBytes(dir.file("two.key"), kReferenceKey + "\n" + kReferenceKey + "\n");
  testing::writeFileBytes(dir.file("other.key"), otherKey + "\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string wantErr;
  };
  // The wrong-key queries name a table, so the tool has to read the database to answer them. A
  // wrong key and a damaged file give the same message, since neither yields a readable database.
  const Case cases[] = {
      {"wrong key", {"--hexkey", otherKey, copy, "SELECT 1 FROM users"}, "file is not a database"},
      {"damaged file", {"--hexkey", kReferenceKey, dir.file("damaged.db"), "SELECT * FROM sqlite_schema"},
       "file is not a database"},
      {"missing file", {"--hexkey", kReferenceKey, dir.file("none.db"), "SELECT 1"}, "unable to open database file"},
      {"bad key", {"--hexkey", "xyz", copy, "SELECT 1"}, "64 hexadecimal digits"},
      {"bad sql", {"--hexkey", kReferenceKey, copy, "SELEC 1"}, "syntax error"},
      {"no arguments", {}, "usage"},
      {"unknown option", {"--key", kReferenceKey, copy, "SELECT 1"}, "usage"},
      {"missing key file", {"--hexkey-file", dir.file("none.key"), copy, "SELECT 1"}, "cannot read the key file"},
      {"key file is a folder", {"--hexkey-file", dir.path().string(), copy, "SELECT 1"}, "cannot read the key file"},
      {"empty key file", {"--hexkey-file", dir.file("empty.key"), copy, "SELECT 1"}, "64 hexadecimal digits"},
      {"two keys in the key file", {"--hexkey-file", dir.file("two.key"), copy, "SELECT 1"}, "64 hexadecimal digits"},
      {"wrong key in the key file", {"--hexkey-file", dir.file("other.key"), copy, "SELECT 1 FROM users"},
       "file is not a database"},
      {"empty standard input", {"--hexkey-file", "-", copy, "SELECT 1"}, "64 hexadecimal digits"},
  };
  for (const Case& c : cases) {
    // No input path is passed, so the "-" case reads from /dev/null and gets an empty key.
    auto r = dbtool(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.err.find(c.wantErr), std::string::npos) << c.name << ": " << r.err;
    // Exactly one line break means that the message is a single finished line, even for the usage
    // text.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(r.err.rfind("norvane-dbtool: ", 0), 0u) << c.name;
  }
  // Opening a missing file must not create it, or a mistyped path would leave an empty database
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.db")));
  EXPECT_EQ(testing::readFileBytes(copy), testing::readFileBytes(kReferenceDb));
}

}  // namespace
}  // namespace norvane
