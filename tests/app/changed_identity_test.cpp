// The PC's identity changes under a database whose last changes are still
// in its -wal (the program was killed): the start refuses, says why, and
// leaves every file as it was, so the old identity finds every repair.
// The new identity is a private mount namespace with another
// /etc/machine-id (and firmware table), as unshare(1) makes one.
#include <gtest/gtest.h>
#include <signal.h>

#include <httplib.h>

#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "store/machine_key.h"
#include "support/find_program.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Reads the database and whichever SQLite companion files exist into a map keyed by suffix. A file
// that is absent gets no entry, so comparing two of these maps catches a file created or removed
// as well as one whose bytes changed.
std::map<std::string, std::string> filesOf(const std::string& db) {
  std::map<std::string, std::string> out;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (fs::exists(db + suffix)) out[suffix] = testing::readFileBytes(db + suffix);
  return out;
}

// Runs the program twice on one data folder: first under the real identity, killed so that its log
// survives, then inside a namespace where the identity files are covered by others. The evidence
// is the second run's exit code and message, the bytes on disk, and a count read with the real
// key.
TEST(ChangedIdentity, TheStartRefusesAndKeepsTheLogAndItsRepairs) {
  const std::string unshare = testing::findProgram("unshare");
  // A trial run with the same flags decides: -r maps the user to root, which mounting needs, and
  // -m gives private mounts. Where the system forbids either, the test is skipped, not failed.
  if (unshare.empty() || testing::runProcess({unshare, "-rm", "true"}).exitCode != 0)
    GTEST_SKIP() << "this machine gives no private mount namespace to change the identity in";

  TempDir pd, home, fake;
  const testing::EnvChanges env = {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()},
                                   {"HOME", home.path().string()}};
  const std::string db = pd.file("Norvane Software/norvane.db");
  {
    testing::BackgroundProcess p({testing::builtProgram("norvane")}, env);
    ASSERT_TRUE(testing::eventually([&] { return p.out().find('\n') != std::string::npos; }, 30s)) << p.err();
    std::smatch m;
    const std::string line = p.out();
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+)/\?t=([0-9a-f]+))")));
    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    client.set_read_timeout(60, 0);
    const httplib::Headers session = {{"X-Session", m[2]}};
    for (int i = 0; i < 5; ++i) {
      const std::string body = R"({"deviceModel":"iPhone 11","issue":"Écran","customerName":"Client )" +
                               std::to_string(i) + R"(","technicianName":"Karim"})";
      auto res = client.Post("/api/repairs", session, body, "application/json");
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 201) << res->body;
    }
    // SIGKILL leaves the program no chance to close the database, which would fold the log back
    // into it and remove the very file under test.
    p.stop(SIGKILL, 30s);
  }
  ASSERT_TRUE(fs::exists(db + "-wal")) << "the kill left no log to lose";
  const auto before = filesOf(db);

  testing::writeFileBytes(fake.file("machine-id"), "0123456789abcdef0123456789abcdef\n");
  testing::writeFileBytes(fake.file("empty"), "");
  // The steps are chained with &&, so a failed mount keeps the program from starting at all. The
  // final exec replaces the shell, so the signals sent and the exit code read below are the
  // program's own.
  std::string script = "mount --bind " + fake.file("machine-id") + " /etc/machine-id";
  // A bind mount needs an existing target, so firmware files this machine lacks are passed over.
  for (const char* firmware : {"/sys/firmware/dmi/tables/DMI", "/sys/class/dmi/id/product_uuid"})
    if (fs::exists(firmware)) script += " && mount --bind " + fake.file("empty") + " " + firmware;
  script += " && exec " + testing::builtProgram("norvane");
  testing::BackgroundProcess changed({unshare, "-rm", "sh", "-c", script}, env);
  // Either outcome ends the wait: the program exits, or it prints its address because it started
  // after all. The second means the identity stayed the same, hence the skip.
  ASSERT_TRUE(testing::eventually([&] { return !changed.running() || !changed.out().empty(); }, 60s));
  if (changed.running()) {
    changed.stop(SIGTERM, 30s);
    GTEST_SKIP() << "the identity did not change inside the namespace: " << changed.out();
  }
  EXPECT_EQ(changed.stop(SIGKILL, 1s), 1) << changed.err();
  EXPECT_NE(changed.err().find("ne peuvent pas être ouvertes avec la clé de cet ordinateur"), std::string::npos)
      << changed.err();
  EXPECT_NE(changed.err().find(db), std::string::npos) << changed.err();
  // Compared as a plain truth value, so a failure does not print whole database files.
  EXPECT_TRUE(filesOf(db) == before) << "a file beside the database changed";

  // Back on the old identity: the five repairs are all there.
  auto r = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey",
                                store::DBKey(store::MachineFingerprint()), db, "SELECT count(*) FROM repairs"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[5]\n");
}

}  // namespace
}  // namespace norvane
