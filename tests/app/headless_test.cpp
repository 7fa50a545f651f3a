// The program itself, started headless as tests and servers start it.
#include <gtest/gtest.h>
#include <signal.h>

#include <httplib.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "store/machine_key.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Both rounds share one data folder, so the second start opens the database the first one left.
// SIGTERM and SIGINT must each lead to an orderly stop.
TEST(Headless, PrintsTheAddressServesAndStopsOnRequest) {
  TempDir pd, home;
  const std::string db = pd.file("Norvane Software/norvane.db");
  std::set<std::string> tokens;
  for (int sig : {SIGTERM, SIGINT}) {
    testing::BackgroundProcess p({testing::builtProgram("norvane")},
                                 {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()},
                                  {"HOME", home.path().string()}});
    // The newline shows that the address line is complete; reading earlier could catch half of it.
    ASSERT_TRUE(testing::eventually([&] { return p.out().find('\n') != std::string::npos; }, 20s)) << p.err();
    const std::string line = p.out();
    std::smatch m;
    // regex_match covers the whole output, so anything printed besides this one line fails. The
    // token must be exactly 48 lowercase hex digits.
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{48})\n)")))
        << line;
    tokens.insert(m[2]);
    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    // Sent without the session header: the status answers before any token is given.
    auto res = client.Get("/api/status");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "{\"appVersion\":\"1.0.0\",\"guideSeen\":false,\"pinEnabled\":false,\"storeName\":\"\"}\n");
    // Exit code 0 shows that the program handled the signal and ended by itself instead of being
    // killed by it.
    EXPECT_EQ(p.stop(sig, 20s), 0) << p.err();
  }
  EXPECT_EQ(tokens.size(), 2u) << "every start draws a new token";
  // Closed cleanly: the log was folded back into the database.
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
  // The key is worked out here from this machine's fingerprint, so a readable schema also proves
  // which key the program used. The tool prints one JSON array per row, and ORDER BY fixes their
  // order for the exact comparison; a new table must be added to the expected text.
  auto r = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey",
                                store::DBKey(store::MachineFingerprint()), db,
                                "SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[\"kv\"]\n[\"outbox\"]\n[\"repairs\"]\n[\"seq\"]\n[\"settings\"]\n[\"unlock_codes\"]\n");
}

TEST(Headless, ADatabaseFromAnotherMachineStopsTheStart) {
  TempDir pd, home;
  std::filesystem::create_directories(pd.file("Norvane Software"));
  const std::string db = pd.file("Norvane Software/norvane.db");
  {
    sqlite3* other = testing::openEncrypted(db, testing::kOtherKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_NE(other, nullptr);
    // SQLite writes nothing to a new file until the first change, so creating a table is what puts
    // encrypted pages on disk.
    sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  const std::string before = testing::readFileBytes(db);
  auto r = testing::runProcess({testing::builtProgram("norvane")},
                               {{"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.path().string()},
                                {"HOME", home.path().string()}});
  EXPECT_EQ(r.exitCode, 1);
  // The message is compared in full, database path included, so any change to its wording has to
  // be made here too.
  EXPECT_EQ(r.err,
            "Impossible de démarrer Norvane Software.\n\nLes données de ce PC ne peuvent pas être ouvertes avec "
            "la clé de cet ordinateur (par exemple après un changement de carte mère ou de processeur, ou une "
            "réinstallation de Windows).\n\nRien n'a été modifié ni supprimé.\n\nFichier : " +
                db + "\n\nUne sauvegarde peut être restaurée : au démarrage de Norvane Software, ou avec l'option "
                "--restore FICHIER.\n");
  // Bears out the message's promise that nothing was modified.
  EXPECT_EQ(testing::readFileBytes(db), before);
}

}  // namespace
}  // namespace norvane
