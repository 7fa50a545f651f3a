// Listing and restoring archives over real HTTP: a copy of the program
// restores what another copy backed up and then answers as that copy did.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "backup/backup.h"
#include "backup/restore.h"
#include "support/process.h"
#include "support/zip_fixtures.h"
#include "store/outbox.h"
#include "support/live_server.h"
#include "support/env_override.h"
#include "support/temp_dir.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;
using apitest::LiveServer;
using apitest::Reply;
using nlohmann::json;

// Each test gets a home directory of its own, and every LiveServer started in it sees the same
// HOME. That is how two servers with separate stores can meet in one backup folder.
class RestoreRoute : public ::testing::Test {
 protected:
  fs::path folder() const { return home.path() / "Documents" / "Norvane Software" / "Sauvegardes"; }

  // Gives each file as name:size, so a snapshot differs when a file appears, disappears or changes
  // length. The error code overload of the iterator makes a missing folder come out as an empty
  // set instead of an exception.
  std::set<std::string> folderFiles() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec))
      out.insert(e.path().filename().string() + ":" + std::to_string(fs::file_size(e.path())));
    return out;
  }

  // Books one repair and returns the server's answer, from which callers take the id or the
  // reference. The status check is an EXPECT because gtest's ASSERT macros return without a value
  // and so do not compile in a function that returns json.
  static json intake(LiveServer& s, const std::string& customer, const std::string& phone, int price) {
    json body = {{"deviceModel", "Galaxy A12"}, {"issue", "Écran cassé"}, {"customerName", customer},
                 {"customerPhone", phone},      {"technicianName", "Karim"}, {"price", price},
                 {"deposit", 1000}};
    Reply r = s.call("POST", "/api/repairs", body.dump());
    EXPECT_EQ(r.status, 201) << r;
    return r.json();
  }

  // What the interface reads, which must be the same on both copies.
  static std::vector<std::string> answers(LiveServer& s) {
    // Raw bodies in a fixed order: two results are equal only if each route answers byte for byte
    // the same.
    std::vector<std::string> out;
    for (const char* path : {"/api/repairs", "/api/store/customers", "/api/store/dashboard",
                             "/api/store/dashboard?period=all", "/api/store/profile"})
      out.push_back(s.call("GET", path).body);
    return out;
  }

  // Must stay declared before env, whose initializer reads home.path(). Destruction runs the other
  // way round, so env goes first, while the directory object still exists.
  norvane::testing::TempDir home;
  norvane::testing::EnvOverride env{{{"HOME", home.path().string()}}};
};

TEST_F(RestoreRoute, AnotherCopyRestoresTheArchiveAndAnswersAsTheCopyThatWroteIt) {
  LiveServer a;
  ASSERT_EQ(a.call("PATCH", "/api/store/profile", R"({"storeName":"Atelier Amine"})").status, 200);
  intake(a, "Amine Benali", "0551234567", 8500);
  const json second = intake(a, "سارة", "0661112233", 12000);
  intake(a, "Yacine", "", 3000);
  ASSERT_EQ(a.call("POST", "/api/repairs/" + second["id"].get<std::string>() + "/payments", R"({"amount":5000})").status, 200);
  Reply written = a.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(written.status, 200) << written;
  const std::string name = fs::path(written.json()["path"].get<std::string>()).filename().string();
  const std::string archive = norvane::testing::readFileBytes(written.json()["path"].get<std::string>());

  LiveServer b;
  for (int i = 0; i < 5; ++i) intake(b, "Client " + std::to_string(i), "", 1000);
  ASSERT_EQ(b.call("POST", "/api/guide/seen", "", {{"Content-Length", "0"}}).status, 200);
  // The route is what the settings page lists.
  Reply list = b.call("GET", "/api/backup/list");
  ASSERT_EQ(list.status, 200) << list;
  ASSERT_EQ(list.json()["items"].size(), 1u) << list;
  EXPECT_EQ(list.json()["items"][0]["name"], name);
  EXPECT_EQ(list.json()["items"][0]["repairs"], 3);
  EXPECT_EQ(list.json()["items"][0]["size"], archive.size());

  const std::int64_t pendingBefore = store::PendingCount(b.store());
  Reply restored = b.call("POST", "/api/backup/restore", json{{"name", name}}.dump());
  ASSERT_EQ(restored.status, 200) << restored;
  // b held repairs, so its state went to a safety archive of its own first,
  // listed beside the one restored.
  const std::string safety = restored.json().value("safety", "");
  EXPECT_EQ(restored.json(), (json{{"ok", true}, {"repairs", 3}, {"safety", safety}}));
  const auto safetyName = parseArchiveName(safety);
  ASSERT_TRUE(safetyName && safetyName->safety) << safety;
  Reply after = b.call("GET", "/api/backup/list");
  ASSERT_EQ(after.json()["items"].size(), 2u) << after;
  EXPECT_EQ(after.json()["items"][0]["name"], safety);
  EXPECT_EQ(after.json()["items"][0]["repairs"], 5);
  EXPECT_EQ(after.json()["items"][0]["safety"], true);
  EXPECT_EQ(after.json()["items"][1]["name"], name);

  const std::vector<std::string> archived = answers(a);
  EXPECT_EQ(answers(b), archived);
  // Every restored record and the settings wait for the cloud.
  EXPECT_GE(store::PendingCount(b.store()), 4);
  EXPECT_GE(store::PendingCount(b.store()), pendingBefore);
  // The PC's own entries stay.
  EXPECT_NE(b.anon("GET", "/api/status").body.find("\"guideSeen\":true"), std::string::npos);
  // b had handed out 5 references: the next one is never one given before.
  EXPECT_TRUE(intake(b, "Nouveau", "", 500)["reference"].get<std::string>().ends_with("-0006"));
  EXPECT_TRUE(intake(a, "Nouveau", "", 500)["reference"].get<std::string>().ends_with("-0004"));

  // The same archive sent as bytes, as from a USB key, undoes that intake.
  Reply uploaded = b.call("POST", "/api/backup/restore", archive, {{"Content-Type", "application/zip"}});
  ASSERT_EQ(uploaded.status, 200) << uploaded;
  EXPECT_EQ(uploaded.json()["repairs"], 3);
  EXPECT_EQ(answers(b), archived);
}

TEST_F(RestoreRoute, ARefusedRestoreChangesNothing) {
  LiveServer s;
  intake(s, "Amine", "0551234567", 8500);
  Reply written = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(written.status, 200) << written;
  std::string damaged = norvane::testing::readFileBytes(written.json()["path"].get<std::string>());
  // One flipped bit in the middle leaves the length as it was, so only a check of the content can
  // refuse the upload.
  damaged[damaged.size() / 2] ^= 0x20;
  // Has the right extension but not the dated name. The file really exists, so the 404 expected
  // for it below comes from its name and not from its absence.
  norvane::testing::writeFileBytes((folder() / "copie.nrvbak").string(), "mine");

  // An empty type means the test adds no Content-Type header, and session false sends the request
  // without the token.
  struct Case {
    const char* name;
    std::string body, type;
    bool session;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a path", R"({"name":"../norvane.db"})", "", true, 404, "BACKUP_NOT_FOUND"},
      {"a separator", R"({"name":"x/norvane-2026-01-01.nrvbak"})", "", true, 404, "BACKUP_NOT_FOUND"},
      {"a file that is not the program's", R"({"name":"copie.nrvbak"})", "", true, 404, "BACKUP_NOT_FOUND"},
      {"a day with no archive", R"({"name":"norvane-1999-01-01.nrvbak"})", "", true, 404, "BACKUP_NOT_FOUND"},
      {"no name", R"({})", "", true, 400, "BACKUP_NAME_REQUIRED"},
      {"a damaged archive", damaged, "application/zip", true, 400, "BACKUP_INVALID"},
      {"not an archive", "PK\x03\x04 not really", "application/zip", true, 400, "BACKUP_INVALID"},
      {"an empty upload", "", "application/zip", true, 400, "BACKUP_INVALID"},
      {"no session", R"({"name":"norvane-1999-01-01.nrvbak"})", "", false, 401, "NO_SESSION"},
  };
  // Both snapshots come after the archive and the foreign file are in place, so any later
  // difference is the work of a refused restore.
  const std::vector<std::string> before = answers(s);
  const std::set<std::string> files = folderFiles();
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (!c.type.empty()) headers.emplace("Content-Type", c.type);
    if (c.body.empty()) headers.emplace("Content-Length", "0");
    Reply r = s.send("POST", "/api/backup/restore", c.body, c.session ? std::optional(s.token()) : std::nullopt, headers);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r;
    // The body is parsed only when the status is the expected one, since an unexpected answer need
    // not be JSON.
    if (r.status == c.status) {
      EXPECT_EQ(r.json()["message"], c.message) << c.name;
    }
    // Compared after each case and not once at the end, so a failure names the request that
    // changed something.
    EXPECT_EQ(answers(s), before) << c.name;
    EXPECT_EQ(folderFiles(), files) << c.name;
  }
}

TEST_F(RestoreRoute, OnlyARestoreWithTheSessionMaySendMoreThanTheCommonLimit) {
  LiveServer s;
  const std::string big(17 << 20, 'x');
  // With the session: read whole, then refused for what it is.
  Reply upload = s.call("POST", "/api/backup/restore", big, {{"Content-Type", "application/zip"}});
  EXPECT_EQ(upload.status, 400) << upload;
  EXPECT_EQ(upload.json()["message"], "BACKUP_INVALID");
  Reply other = s.call("POST", "/api/pin/verify", big);
  EXPECT_EQ(other.status, 413) << other;
  // Without it the body is refused before it is read: the restore for want
  // of the session, a public route for its size. A client that asks first
  // hears it before sending; one that just sends hears it too.
  const struct {
    const char* path;
    int status;
  } unread[] = {{"/api/backup/restore", 401}, {"/api/status", 413}};
  for (const auto& c : unread) {
    const std::string head = std::string("POST ") + c.path + " HTTP/1.1\r\nHost: " + s.host() +
                             "\r\nContent-Type: application/zip\r\nContent-Length: " + std::to_string(big.size()) +
                             "\r\nExpect: 100-continue\r\n\r\n";
    const std::string reply = s.raw(head);
    EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.path << ": " << reply.substr(0, 200);
    Reply sent = s.send("POST", c.path, big, std::nullopt, {{"Content-Type", "application/zip"}});
    EXPECT_EQ(sent.status, c.status) << c.path << ": " << sent;
  }
  // The server still answers.
  EXPECT_EQ(s.anon("GET", "/api/status").status, 200);
}

TEST_F(RestoreRoute, TheListShowsOnlyTheProgramsArchivesNewestFirst) {
  LiveServer s;
  fs::create_directories(folder());
  norvane::testing::writeFileBytes((folder() / "norvane-2026-01-02.nrvbak").string(), "not a zip");
  norvane::testing::writeFileBytes((folder() / "norvane-2026-01-01.nrvbak").string(), "");
  norvane::testing::writeFileBytes((folder() / "copie.nrvbak").string(), "mine");
  fs::create_directories(folder() / "norvane-2026-01-03.nrvbak");
  Reply written = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(written.status, 200) << written;
  Reply list = s.call("GET", "/api/backup/list");
  ASSERT_EQ(list.status, 200) << list;
  const json items = list.json()["items"];
  ASSERT_EQ(items.size(), 3u) << list;
  EXPECT_EQ(items[0]["repairs"], 0);
  EXPECT_FALSE(items[0]["at"].get<std::string>().empty());
  EXPECT_EQ(items[1], (json{{"name", "norvane-2026-01-02.nrvbak"}, {"size", 9}, {"at", ""}, {"repairs", nullptr},
                            {"safety", false}}));
  EXPECT_EQ(items[2]["name"], "norvane-2026-01-01.nrvbak");
  EXPECT_EQ(s.anon("GET", "/api/backup/list").status, 401);
}

// While one restore runs (its pass out), another is refused at once with
// 409, before an upload is read, and nothing is read or written; once the
// pass is back, restoring is open again.
TEST_F(RestoreRoute, ASecondRestoreWhileOneRunsIsRefused) {
  LiveServer s;
  intake(s, "Amine", "0551234567", 8500);
  Reply written = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(written.status, 200) << written;
  const std::string name = fs::path(written.json()["path"].get<std::string>()).filename().string();
  LiveServer other;
  for (int i = 0; i < 2; ++i) intake(other, "Autre " + std::to_string(i), "", 1000);
  Reply otherWritten = other.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(otherWritten.status, 200) << otherWritten;
  const std::string upload = norvane::testing::readFileBytes(otherWritten.json()["path"].get<std::string>());
  fs::remove(otherWritten.json()["path"].get<std::string>());
  intake(s, "Sarah", "", 3000);
  const std::vector<std::string> before = answers(s);
  const std::set<std::string> files = folderFiles();
  {
    // The restore in progress: the route's gate is taken, as a running
    // restore holds it from before it reads its archive to its end.
    auto running = s.server().restoreGate().tryEnter();
    ASSERT_TRUE(running.has_value());
    for (const auto& [body, type] : {std::pair<std::string, std::string>{json{{"name", name}}.dump(), ""},
                                     {upload, "application/zip"}}) {
      httplib::Headers headers;
      if (!type.empty()) headers.emplace("Content-Type", type);
      Reply second = s.call("POST", "/api/backup/restore", body, headers);
      EXPECT_EQ(second.status, 409) << second;
      EXPECT_EQ(second.json()["message"], "RESTORE_RUNNING");
      EXPECT_EQ(folderFiles(), files) << "the refused restore wrote";
      EXPECT_EQ(answers(s), before) << "the refused restore changed the store";
    }
  }
  EXPECT_FALSE(s.server().restoreGate().held());
  Reply first = s.call("POST", "/api/backup/restore", upload, {{"Content-Type", "application/zip"}});
  ASSERT_EQ(first.status, 200) << first;
  EXPECT_EQ(first.json()["repairs"], 2);
  EXPECT_NE(answers(s), before);
  EXPECT_FALSE(s.server().restoreGate().held());
  Reply again = s.call("POST", "/api/backup/restore", json{{"name", name}}.dump());
  EXPECT_EQ(again.status, 200) << again;
}

// The list opens an archive once while it stays the same: a planted file
// costs one small read, and later listings none.
TEST_F(RestoreRoute, TheListReadsEachArchiveOnceWhileItStaysTheSame) {
  LiveServer s;
  intake(s, "Amine", "0551234567", 8500);
  Reply written = s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}});
  ASSERT_EQ(written.status, 200) << written;
  // meta.json that inflates to 4 MiB of nothing: refused once it passes
  // the small cap a listing allows.
  const std::string planted = "norvane-2026-01-01.nrvbak";
  norvane::testing::writeFileBytes(
      (folder() / planted).string(),
      ziptest::zipOf({{"meta.json", "[" + std::string(4 << 20, ' ') + "]"}, {"data.bin", "{}"}}));
  ArchiveMetaCache& cache = s.server().archiveMetas();

  auto list = [&] {
    Reply r = s.call("GET", "/api/backup/list");
    EXPECT_EQ(r.status, 200) << r;
    return r.json()["items"];
  };
  const json firstList = list();
  ASSERT_EQ(firstList.size(), 2u);
  EXPECT_EQ(firstList[1]["name"], planted);
  EXPECT_TRUE(firstList[1]["repairs"].is_null());
  EXPECT_EQ(firstList[0]["repairs"], 1);
  EXPECT_EQ(cache.reads(), 2u);
  EXPECT_EQ(list(), firstList);
  EXPECT_EQ(cache.reads(), 2u) << "an unchanged archive was read again";

  // A changed file is read again; a new one once; a gone one forgotten.
  norvane::testing::writeFileBytes((folder() / planted).string(), "not a zip any more");
  ASSERT_EQ(s.call("POST", "/api/backup/now", "", {{"Content-Length", "0"}}).status, 200);
  const json third = list();
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(cache.reads(), 4u);
  EXPECT_EQ(third[2]["size"], 18);
  fs::remove(folder() / planted);
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(cache.reads(), 4u);
}

}  // namespace
}  // namespace norvane::backup
