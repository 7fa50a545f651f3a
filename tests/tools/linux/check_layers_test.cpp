// scripts/check-layers on small trees of its own: it must pass the tree it
// guards and fail, naming the line, on each kind of include it forbids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane::testing {
namespace {

namespace fs = std::filesystem;

// Goes up two levels from the test data folder to the root of the repository. The path must not
// end in a slash, because parent_path() would use up one level just to remove it.
const fs::path kRepo = fs::path(NORVANE_TESTDATA).parent_path().parent_path();

// A copy of the script beside a src/ of the given files (path, content).
ProcessResult checkTree(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  // The script is given no path to check, so a copy has to stand beside the src/ it is meant to
  // judge.
  const fs::path root(dir.path());
  fs::create_directories(root / "scripts");
  fs::copy_file(kRepo / "scripts" / "check-layers", root / "scripts" / "check-layers",
                fs::copy_options::overwrite_existing);
  for (const auto& [path, content] : files) {
    fs::create_directories((root / "src" / path).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the script starts.
    std::ofstream(root / "src" / path) << content;
  }
  return runProcess({"/usr/bin/python3", (root / "scripts" / "check-layers").string()});
}

// Runs the script in place, so a forbidden include anywhere it looks in the real sources fails
// this test.
TEST(CheckLayers, PassesTheRepositorysOwnTree) {
  const ProcessResult r = runProcess({"/usr/bin/python3", (kRepo / "scripts" / "check-layers").string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(CheckLayers, FailsOnEachForbiddenIncludeAndNamesIt) {
  struct Case {
    const char* what;
    std::string file, include;
  };
  const Case cases[] = {
      {"persistence reaching up into the domain", "store/outbox.cpp", "domain/repair_record.h"},
      {"the domain reaching up into the read models", "domain/finance.cpp", "views/live_repairs.h"},
      {"the cloud service reaching into the desktop's store", "cloud/push.cpp", "store/store.h"},
      {"a module including an entry point", "server/routes.cpp", "shell/start_messages.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string line = "#include \"" + c.include + "\"";
    const ProcessResult r = checkTree(dir, {{c.file, "#include \"base/error.h\"\n" + line + "\n"}});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("src/" + c.file + ":2: " + line), std::string::npos) << r.out;
  }
}

TEST(CheckLayers, AllowsOwnAndLowerModules) {
  TempDir dir;
  // Covers an include from the same module, some from lower modules and a library header in angle
  // brackets. A script that rejected everything would pass the test above but fail here.
  const ProcessResult r = checkTree(dir, {{"domain/finance.cpp", "#include \"domain/money.h\"\n#include \"store/store.h\"\n"},
                                          {"views/list.cpp", "#include \"domain/finance.h\"\n#include \"base/text.h\"\n"},
                                          {"cloud/push.cpp", "#include \"http/http_front.h\"\n#include <nlohmann/json.hpp>\n"}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
}  // namespace norvane::testing
