/*
 * Runs backups of a temporary store into temporary folders and checks the archives with tools
 * other than the program's own writer, chiefly Python and unzip. The Backup fixture owns the store
 * and the target folder; tests fill the store, call BackupAuto or writeBackup, then compare the
 * archive with the store and the folder's full list of names with the one expected. That last
 * comparison is how leftover temporary files, replaced archives and wrong pruning all show up.
 * Archive names are tested without a store, and the daily task runs on clocks that move only when
 * a test moves them, so no test waits a day.
 */
#include "backup/backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <barrier>
#include <functional>
#include <filesystem>
#include <set>
#include <thread>

#include "backup/archive_reader.h"
#include "support/archive_readers.h"
#include "crypto/primitives.h"
#include "server/pin_lock.h"
#include "domain/editing.h"
#include "domain/intake.h"
#include "domain/repairs.h"
#include "domain/settings.h"
#include "store/sql.h"
#include "base/times.h"
#include "support/db_helpers.h"
#include "support/eventually.h"
#include "support/find_program.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Put in the store by the first test, which then searches both archive entries for this exact
// text.
const std::string kCloudToken = "cloud-token-5f1d9a7e3c";

// Lists one level, folders included. Being a set, it compares without regard to the order in which
// the file system returns entries; a missing folder makes the iterator throw.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// ordered_json keeps members in the order of the text, so this shows the order as written; plain
// nlohmann::json would sort them.
std::vector<std::string> keysOf(const ordered_json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The local date as the system's own "date" tool tells it.
std::string localDateText() {
  auto r = norvane::testing::runProcess({norvane::testing::findProgram("date"), "+%F"});
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference db
    // without checking it.
    db = norvane::testing::openStore(data.file("norvane.db"));
    ASSERT_TRUE(db);
  }

  // Goes through domain::CreateRepair, where seedRepairs saves records directly. The customer name
  // holds <, > and & to give the archive's escaping something to do. A failed creation marks the
  // test as failed and yields an empty id, without stopping the test.
  std::string addRepair(const std::string& device, const std::string& notes = "") {
    domain::CreateRepairInput in;
    in.DeviceModel = device;
    in.Issue = "Ecran";
    in.TechnicianName = "Karim";
    in.CustomerName = "Amine <B&B>";
    in.CustomerPhone = "0551 23 45 67";
    in.Price = 4500;
    in.Deposit = 1000;
    in.Notes = notes;
    auto made = domain::CreateRepair(*db, in);
    EXPECT_TRUE(made) << made.error().text;
    return made ? made->repair.ID : std::string();
  }

  // Stored records straight into the database, each created a minute after
  // the last, with notes that do not compress.
  void seedRepairs(int n, std::size_t noteBytes) {
    store::Store::Held held = db->lock();
    for (int i = 0; i < n; ++i) {
      domain::Repair r;
      r.ID = domain::newID().value();
      r.Reference = "TR-" + std::to_string(i + 1);
      r.DeviceModel = "Galaxy";
      r.Issue = "Ecran";
      r.Status = "DEPOSITED";
      r.PaymentStatus = "UNPAID";
      // Each byte becomes two hex digits, so half as many bytes give the wanted length: noteBytes
      // 1000 means 500 random bytes and 1000 characters.
      crypto::Bytes raw(noteBytes / 2);
      crypto::randomBytes(raw);
      r.Notes = crypto::toHex(raw);
      // The first record is dated n minutes ago and the last 1 minute ago, which makes creation
      // order the same as insertion order.
      r.CreatedAt = r.StatusChangedAt = formatISO(nowSeconds() - std::chrono::minutes(n - i));
      ASSERT_TRUE(domain::save(held, r));
    }
  }

  // The expected form of one repair: read back by id, deleted or not, and encoded by the domain's
  // own codec.
  std::string storedRepairJson(const std::string& id) {
    store::Store::Held held = db->lock();
    auto r = domain::get(held, id);
    EXPECT_TRUE(r);
    return json::dump(domain::repairToJson(*r));
  }

  // Writes one small file a day under the day's archive name. firstDay must be YYYY-MM-DD, as its
  // parts are cut at fixed positions 0, 5 and 8. Counting in sys_days carries over month ends: 40
  // days from 2020-01-01 end on 2020-02-09.
  void makeArchives(const fs::path& dir, int days, const std::string& firstDay = "2020-01-01") {
    auto day = std::chrono::sys_days(std::chrono::year_month_day(
        std::chrono::year(std::stoi(firstDay.substr(0, 4))),
        std::chrono::month(static_cast<unsigned>(std::stoi(firstDay.substr(5, 2)))),
        std::chrono::day(static_cast<unsigned>(std::stoi(firstDay.substr(8, 2))))));
    // Done before the loop so that the folder exists even when days is 0.
    fs::create_directories(dir);
    for (int i = 0; i < days; ++i)
      norvane::testing::writeFileBytes((dir / archiveName(day + std::chrono::days(i))).string(), "old");
  }

  // The two entries as Python reads them; the test fails unless the
  // archive holds exactly meta.json then data.bin, both deflated with zero
  // date and time, and unzip finds no error.
  std::pair<std::string, std::string> readArchive(const std::string& path) {
    // Two independent readers are used: unzip checks the file's integrity, Python reports each
    // entry's name, method, date and text.
    auto unzip = archivetest::unzipTest(path);
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out << unzip.err;
    auto info = archivetest::pythonZipInfo(path);
    EXPECT_TRUE(info["bad"].is_null());
    const auto& entries = info["entries"];
    EXPECT_EQ(entries.size(), 2u);
    // EXPECT does not stop the function, so this return keeps the loop from indexing entries that
    // are not there; callers then get two empty texts.
    if (entries.size() != 2) return {};
    const char* names[] = {"meta.json", "data.bin"};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(entries[i]["name"], names[i]);
      EXPECT_EQ(entries[i]["method"], 8) << names[i];
      // A zip date is stored as years since 1980, a month and a day; all bits zero therefore reads
      // as 1980, month 0, day 0, which is no calendar date.
      EXPECT_EQ(entries[i]["date"], ordered_json::parse("[1980,0,0,0,0,0]")) << names[i];
    }
    return {entries[0]["text"].get<std::string>(), entries[1]["text"].get<std::string>()};
  }

  // The database and the archives live in separate folders, so listings of home never include
  // database files. db is declared last and so is released before the folders are removed.
  norvane::testing::TempDir data, home;
  std::shared_ptr<store::Store> db;
};

TEST_F(Backup, ArchiveHoldsTheSettingsAndEveryRepairForIndependentReaders) {
  domain::Settings settings;
  settings.StoreName = "Atelier <Télé> & Fils";
  settings.Phone = "0550 00 00 00";
  settings.Technicians = std::vector<std::string>{"Karim", "Nadia"};
  ASSERT_TRUE(domain::SaveSettings(*db, settings));
  const std::string first = addRepair("Galaxy A52");
  const std::string second = addRepair("iPhone 12");
  const std::string third = addRepair("Redmi Note 11");
  // Deleting keeps the row and marks it, so the archive must still carry this repair.
  ASSERT_TRUE(domain::DeleteRepair(*db, second));
  // The PIN and the cloud token are stored only so that the end of the test can show that neither
  // reaches the archive.
  ASSERT_TRUE(server::setPin(*db, "4821"));
  {
    store::Store::Held held = db->lock();
    ASSERT_TRUE(db->kvSet(held, "cloudToken", kCloudToken));
  }
  const std::string pinVerifier = db->KvGet("pin");
  // An empty verifier would be found at position 0 of any text and make the search at the end
  // meaningless.
  ASSERT_FALSE(pinVerifier.empty());

  // The date is read on both sides of the backup, because a run that crosses midnight may rightly
  // bear either day.
  const std::string before = localDateText();
  const fs::path dir = home.path() / "Documents" / "Norvane Software" / "Sauvegardes";
  auto written = BackupAuto(*db, dir.string());
  const std::string after = localDateText();
  ASSERT_TRUE(written) << written.error().text;
  const std::string name = fs::path(*written).filename().string();
  EXPECT_TRUE(name == "norvane-" + before + ".nrvbak" || name == "norvane-" + after + ".nrvbak") << name;
  EXPECT_EQ(fs::path(*written).parent_path(), dir);
  EXPECT_EQ(namesIn(dir), std::set<std::string>{name}) << "a temporary file was left";
  // The mask keeps the nine permission bits, which must be exactly 0700: the folder the backup
  // creates is open to its owner alone.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  auto [metaText, dataText] = readArchive(*written);
  ASSERT_FALSE(metaText.empty());
  ASSERT_EQ(metaText.back(), '\n');
  // The first line break found is also the last character, so there is no other.
  EXPECT_EQ(metaText.find('\n'), metaText.size() - 1) << "one line break, at the end";
  const ordered_json meta = ordered_json::parse(metaText);
  // The members of meta.json come in alphabetical order, those of data.bin further down do not;
  // both orders are part of what is checked.
  EXPECT_EQ(keysOf(meta), (std::vector<std::string>{"at", "encrypted", "format", "repairs", "version"}));
  EXPECT_EQ(meta["encrypted"], false);
  EXPECT_EQ(meta["format"], "norvane-backup");
  EXPECT_EQ(meta["repairs"], 3) << "the deleted repair counts";
  EXPECT_EQ(meta["version"], 1);

  ASSERT_FALSE(dataText.empty());
  EXPECT_EQ(dataText.back(), '}') << "no trailing line break";
  const ordered_json bundle = ordered_json::parse(dataText);
  EXPECT_EQ(keysOf(bundle), (std::vector<std::string>{"version", "exportedAt", "settings", "repairs"}));
  EXPECT_EQ(bundle["version"], 1);
  // One moment is shared by both entries, not a clock reading for each.
  EXPECT_EQ(bundle["exportedAt"], meta["at"]);
  EXPECT_TRUE(parseISO(bundle["exportedAt"].get<std::string>()));
  // Both sides go through the same parser and dumper, so differences of escaping cancel out while
  // member order and values still count.
  EXPECT_EQ(bundle["settings"].dump(), ordered_json::parse(json::dump(domain::settingsToJson(domain::GetSettings(*db)))).dump());
  EXPECT_EQ(bundle["settings"]["storeName"], "Atelier <Télé> & Fils");
  ASSERT_EQ(bundle["repairs"].size(), 3u);
  const std::string ids[] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bundle["repairs"][i]["id"], ids[i]) << "oldest creation first";
    EXPECT_EQ(bundle["repairs"][i].dump(), ordered_json::parse(storedRepairJson(ids[i])).dump());
  }
  EXPECT_EQ(bundle["repairs"][1]["deleted"], true);
  EXPECT_FALSE(bundle["repairs"][0].contains("deleted"));
  // The codec's own escaping: no raw markup characters in the text.
  EXPECT_EQ(dataText.find('<'), std::string::npos);

  for (const std::string& text : {metaText, dataText}) {
    EXPECT_EQ(text.find(kCloudToken), std::string::npos) << "the cloud token is in the archive";
    EXPECT_EQ(text.find("cloudToken"), std::string::npos);
    EXPECT_EQ(text.find(pinVerifier), std::string::npos) << "the PIN verifier is in the archive";
  }
}

TEST_F(Backup, EmptyStoreCountsNoRepairsAndWritesNull) {
  auto written = BackupAuto(*db, home.file("b"));
  ASSERT_TRUE(written) << written.error().text;
  auto [metaText, dataText] = readArchive(*written);
  EXPECT_EQ(ordered_json::parse(metaText)["repairs"], 0);
  const ordered_json bundle = ordered_json::parse(dataText);
  // With no repair the list is null, not an empty array, while the count in meta.json is a plain
  // 0.
  EXPECT_TRUE(bundle["repairs"].is_null());
  EXPECT_EQ(bundle["settings"]["refPrefix"], "TR") << "the defaults when nothing was saved";
}

TEST_F(Backup, AnUnreadableRowIsLeftOutAndTheRestKept) {
  addRepair("Galaxy A52");
  {
    store::Store::Held held = db->lock();
    // Raw SQL gets these rows in as they stand. The first has data that is not JSON; the second
    // has an id in its column but none in its data, and it is the data that decides. Of the three
    // rows, one is left, in the list and in the count.
    ASSERT_TRUE(store::execScript(held.db(),
                                  "INSERT INTO repairs(id,status,created_at,updated_at,deleted,data) "
                                  "VALUES('broken','DEPOSITED','2000-01-01T00:00:00Z','2000-01-01T00:00:00Z',0,'{not json'),"
                                  "('no-id','DEPOSITED','2000-01-01T00:00:00Z','2000-01-01T00:00:00Z',0,'{}')"));
  }
  auto written = BackupAuto(*db, home.file("b"));
  ASSERT_TRUE(written) << written.error().text;
  auto [metaText, dataText] = readArchive(*written);
  EXPECT_EQ(ordered_json::parse(metaText)["repairs"], 1);
  EXPECT_EQ(ordered_json::parse(dataText)["repairs"].size(), 1u);
  // What the program writes, it reads back.
  auto bytes = backup::readFileBytes(*written, std::size_t{1} << 20);
  ASSERT_TRUE(bytes);
  // Qualified, because inside the fixture the plain name finds the member readArchive, which takes
  // a path and uses the outside tools. This one is the program's own reader and takes the bytes.
  auto bundle = backup::readArchive(*bytes);
  ASSERT_TRUE(bundle) << bundle.error().text;
  EXPECT_EQ(bundle->Repairs.size(), 1u);
}

// No backup replaces an archive: the day's later ones take names of their
// own, and the first keeps what it held.
TEST_F(Backup, LaterBackupsOfTheDayTakeNamesOfTheirOwn) {
  const std::string dir = home.file("b");
  auto first = BackupAuto(*db, dir);
  ASSERT_TRUE(first) << first.error().text;
  const std::string firstBytes = norvane::testing::readFileBytes(*first);
  // One repair is added between backups, so the counts 0, 1 and 2 tell the three archives apart at
  // the end of the test.
  addRepair("Galaxy A52");
  auto second = BackupAuto(*db, dir);
  ASSERT_TRUE(second) << second.error().text;
  addRepair("iPhone 12");
  auto third = BackupAuto(*db, dir);
  ASSERT_TRUE(third) << third.error().text;

  const std::string names[] = {fs::path(*first).filename().string(), fs::path(*second).filename().string(),
                               fs::path(*third).filename().string()};
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{names[0], names[1], names[2]}));
  const auto day = parseArchiveName(names[0]);
  ASSERT_TRUE(day) << names[0];
  EXPECT_TRUE(day->time.empty()) << "the day's first keeps the day's name: " << names[0];
  for (const std::string& later : {names[1], names[2]}) {
    const auto n = parseArchiveName(later);
    ASSERT_TRUE(n) << later;
    EXPECT_FALSE(n->safety) << later;
    // Six digits, HHMMSS. Two backups in the same second share them and differ by the copy number,
    // which archiveOlder must take into account just below.
    EXPECT_EQ(n->time.size(), 6u) << later;
  }
  EXPECT_TRUE(archiveOlder(names[0], names[1]) && archiveOlder(names[1], names[2]));
  EXPECT_EQ(norvane::testing::readFileBytes(*first), firstBytes);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ordered_json::parse(readArchive(dir + "/" + names[i]).first)["repairs"], i) << names[i];
}

// A name held by anything (a folder, the user's file, an archive) is
// passed over, never replaced; writeBackup, given one path, refuses it.
TEST_F(Backup, NoBackupReplacesAFile) {
  addRepair("Galaxy A52");
  const std::string day = "norvane-" + localDateText() + ".nrvbak";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> occupy;
  };
  // Each case takes the day's plain name in another way. The folder has an inner one whose
  // survival can be checked; the empty file has nothing to lose, but its name still counts as
  // taken.
  const Case cases[] = {
      {"a folder", [&](const fs::path& p) { fs::create_directories(p / "inner"); }},
      {"the user's file", [&](const fs::path& p) { norvane::testing::writeFileBytes(p.string(), "mine"); }},
      {"an empty file", [&](const fs::path& p) { norvane::testing::writeFileBytes(p.string(), ""); }},
  };
  for (const Case& c : cases) {
    norvane::testing::TempDir root;
    const fs::path dir = root.path() / "Sauvegardes";
    fs::create_directories(dir);
    c.occupy(dir / day);
    const std::set<std::string> before = namesIn(dir);
    // Only files have content to compare; for the folder this stays empty and the inner folder is
    // checked instead.
    const auto kept = fs::is_regular_file(dir / day) ? norvane::testing::readFileBytes((dir / day).string()) : "";

    auto written = BackupAuto(*db, dir.string());
    ASSERT_TRUE(written) << c.name << ": " << written.error().text;
    EXPECT_NE(fs::path(*written).filename().string(), day) << c.name;
    EXPECT_EQ(ordered_json::parse(readArchive(*written).first)["repairs"], 1) << c.name;
    // Exactly one name may be added: the check fails on a lost entry as much as on a leftover one.
    std::set<std::string> want = before;
    want.insert(fs::path(*written).filename().string());
    EXPECT_EQ(namesIn(dir), want) << c.name;
    if (fs::is_regular_file(dir / day)) {
      EXPECT_EQ(norvane::testing::readFileBytes((dir / day).string()), kept) << c.name;
    } else {
      EXPECT_TRUE(fs::is_directory(dir / day / "inner")) << c.name;
    }

    const std::set<std::string> now = namesIn(dir);
    // The path just written is now taken, and writeBackup has no other name to turn to: it must
    // fail and leave the archive readable, with its one repair.
    Status again = writeBackup(*db, *written);
    ASSERT_FALSE(again) << c.name;
    EXPECT_NE(again.error().text.find("exists"), std::string::npos) << again.error().text;
    EXPECT_EQ(namesIn(dir), now) << c.name << ": a temporary file was left";
    EXPECT_EQ(ordered_json::parse(readArchive(*written).first)["repairs"], 1) << c.name;
  }
}

TEST(ArchiveNames, ReadsEveryFormTheProgramWritesAndNoOther) {
  // The defaults let a refused name be given with just false, since nothing more is compared for
  // it.
  struct Case {
    const char* name;
    bool own;
    bool safety = false;
    const char* date = "";
    const char* time = "";
    int copy = 1;
  };
  // The copy number runs from 2 to 999 without leading zeros, so -1, -02 and -1000 are refused and
  // a name has a single spelling. Times must exist: 246000 has hour 24 and minute 60, while 096000
  // fails on its minute alone. Case, digit counts and anything after the extension matter too,
  // which is what keeps the user's copies and temporary files out.
  const Case cases[] = {
      {"norvane-2026-03-02.nrvbak", true, false, "2026-03-02", "", 1},
      {"norvane-2026-03-02-093015.nrvbak", true, false, "2026-03-02", "093015", 1},
      {"norvane-2026-03-02-093015-2.nrvbak", true, false, "2026-03-02", "093015", 2},
      {"norvane-2026-03-02-093015-999.nrvbak", true, false, "2026-03-02", "093015", 999},
      {"norvane-2026-03-02-avant-restauration-235959.nrvbak", true, true, "2026-03-02", "235959", 1},
      {"norvane-2026-03-02-avant-restauration-000000-12.nrvbak", true, true, "2026-03-02", "000000", 12},
      {"norvane-2026-03-02-093015-1.nrvbak", false},
      {"norvane-2026-03-02-093015-02.nrvbak", false},
      {"norvane-2026-03-02-093015-1000.nrvbak", false},
      {"norvane-2026-03-02-093015-.nrvbak", false},
      {"norvane-2026-03-02-246000.nrvbak", false},
      {"norvane-2026-03-02-096000.nrvbak", false},
      {"norvane-2026-03-02-09301.nrvbak", false},
      {"norvane-2026-03-02-avant-restauration.nrvbak", false},
      {"norvane-2026-03-02-avant-restauration-0930150.nrvbak", false},
      {"norvane-2026-03-02-apres-restauration-093015.nrvbak", false},
      {"norvane-2026-03-02 (1).nrvbak", false},
      {"norvane-2026-03-02.nrvbak.bak", false},
      {"norvane-2026-03-02.NRVBAK", false},
      {"norvane-2026-3-02.nrvbak", false},
      {"Norvane-2026-03-02.nrvbak", false},
      {"norvane-2026-03-02-093015.nrvbak.a1b2c3.tmp", false},
      {"copie.nrvbak", false},
  };
  for (const Case& c : cases) {
    const auto n = parseArchiveName(c.name);
    ASSERT_EQ(n.has_value(), c.own) << c.name;
    EXPECT_EQ(isArchiveName(c.name), c.own) << c.name;
    if (!n) continue;
    EXPECT_EQ(n->safety, c.safety) << c.name;
    EXPECT_EQ(n->date, c.date) << c.name;
    EXPECT_EQ(n->time, c.time) << c.name;
    EXPECT_EQ(n->copy, c.copy) << c.name;
  }
}

TEST(ArchiveNames, EachTryGivesTheNextNameInTimeOrder) {
  using namespace std::chrono;
  // Single-digit hour, minute and second, so that missing zero padding would show: 9, 5 and 7 must
  // become 090507.
  const platform::LocalClock at{year(2026) / 3 / 2, hh_mm_ss<seconds>(hours(9) + minutes(5) + seconds(7))};
  struct Case {
    bool safety;
    int attempt;
    const char* want;
  };
  // An ordinary backup tries the day's name, then the timed one, then copies numbered like the
  // attempt: attempt 2 gives -2. A safety archive carries the time from attempt 0 on, so its
  // copies run one ahead: attempt 1 gives -2 and attempt 998 gives -999. Past copy 999 the name is
  // empty, which tells the caller that none is left.
  const Case cases[] = {
      {false, 0, "norvane-2026-03-02.nrvbak"},
      {false, 1, "norvane-2026-03-02-090507.nrvbak"},
      {false, 2, "norvane-2026-03-02-090507-2.nrvbak"},
      {false, 999, "norvane-2026-03-02-090507-999.nrvbak"},
      {false, 1000, ""},
      {true, 0, "norvane-2026-03-02-avant-restauration-090507.nrvbak"},
      {true, 1, "norvane-2026-03-02-avant-restauration-090507-2.nrvbak"},
      {true, 998, "norvane-2026-03-02-avant-restauration-090507-999.nrvbak"},
      {true, 999, ""},
  };
  for (const Case& c : cases) {
    const std::string name = archiveNameFor(at, c.safety, c.attempt);
    EXPECT_EQ(name, c.want) << c.safety << " " << c.attempt;
    if (!name.empty()) {
      EXPECT_TRUE(isArchiveName(name)) << name;
    }
  }
  // Oldest first, the kinds side by side; the day's first before any timed one.
  const std::vector<std::string> inOrder = {
      "norvane-2026-03-01-avant-restauration-235959.nrvbak",
      "norvane-2026-03-02.nrvbak",
      "norvane-2026-03-02-avant-restauration-080000.nrvbak",
      "norvane-2026-03-02-090507.nrvbak",
      "norvane-2026-03-02-090507-2.nrvbak",
      "norvane-2026-03-02-090507-10.nrvbak",
      "norvane-2026-03-02-avant-restauration-101010.nrvbak",
      "norvane-2026-03-03.nrvbak",
  };
  // Every pair is compared both ways and each name with itself, where the answer must be false, as
  // a sort needs. Plain text order would not pass: it puts -10 before -2, and the letters of a
  // safety name after the digits of a time.
  for (std::size_t i = 0; i < inOrder.size(); ++i)
    for (std::size_t j = 0; j < inOrder.size(); ++j)
      EXPECT_EQ(archiveOlder(inOrder[i], inOrder[j]), i < j) << inOrder[i] << " / " << inOrder[j];
}

TEST_F(Backup, RetentionKeepsTheThirtyLatestOfItsOwnArchivesOnly) {
  struct Case {
    const char* name;
    int earlierDays;
    int futureDays;                    // archives dated from 2099, as after a clock set back
    std::vector<std::string> folders;  // named like archives
    std::vector<std::string> files;    // the user's files
    std::vector<std::string> gone;     // expected deleted, besides the oldest days
    int oldestDaysGone;
    int safetyDays = 0;      // safety archives, one a day from 2021
    int oldestSafetyGone = 0;
  };
  // These have the extension but not the form of an archive name; with the day's archive they make
  // 31 files, and still none may go.
  std::vector<std::string> thirtyOfTheUsers;
  for (int i = 0; i < 30; ++i) thirtyOfTheUsers.push_back("copie " + std::to_string(i) + ".nrvbak");
  // Today's archive counts among the thirty: 30 earlier days make 31, so 1 goes, and 40 make 41,
  // so 11 go. With 30 archives from 2099 today's is the oldest, yet it stays and the first of 2099
  // goes instead. Safety archives have a limit of ten of their own: 12 lose 2 and 40 lose 30,
  // without touching the days' archives.
  const Case cases[] = {
      {"thirty earlier days: the oldest goes", 30, 0, {}, {}, {}, 1},
      {"ten earlier days: nothing goes", 10, 0, {}, {}, {}, 0},
      {"forty earlier days: eleven go", 40, 0, {}, {}, {}, 11},
      {"folders named like archives neither count nor go", 30, 0,
       {"norvane-1999-01-01.nrvbak", "aaa.nrvbak"}, {}, {}, 1},
      {"other files stay",
       30,
       0,
       {},
       {"notes.txt", "norvane-2000-01-01.nrvbak.bak", "norvane-2000-01-01.NRVBAK", "nrvbak", "x.nrvbakx",
        "aaa.nrvbak", ".nrvbak", "norvane-2000-1-01.nrvbak", "norvane-2000-01-01 (1).nrvbak"},
       {},
       1},
      {"thirty of the user's files with the extension: none goes", 0, 0, {}, thirtyOfTheUsers, {}, 0},
      {"the archive just written stays even when it sorts first", 0, 30, {}, {}, {"norvane-2099-01-01.nrvbak"}, 0},
      {"safety archives keep ten of their own", 0, 0, {}, {}, {}, 0, 12, 2},
      {"thirty days and ten safety archives: only the oldest day goes", 30, 0, {}, {}, {}, 1, 10, 0},
      {"forty safety archives take no day's archive", 5, 0, {}, {}, {}, 0, 40, 30},
  };
  // Gives each i a day of its own at noon, so attempt 0 is enough and the names sort by i.
  auto safetyName = [](int i) {
    using namespace std::chrono;
    const platform::LocalClock at{year_month_day(sys_days(year(2021) / 1 / 1) + days(i)), hh_mm_ss<seconds>(hours(12))};
    return archiveNameFor(at, true, 0);
  };
  for (const Case& c : cases) {
    norvane::testing::TempDir root;
    const fs::path dir = root.path() / "Sauvegardes";
    makeArchives(dir, c.earlierDays);
    fs::create_directories(dir);
    const auto future = std::chrono::sys_days(std::chrono::year(2099) / 1 / 1);
    for (int i = 0; i < c.futureDays; ++i)
      norvane::testing::writeFileBytes((dir / archiveName(future + std::chrono::days(i))).string(), "old");
    for (const std::string& f : c.folders) fs::create_directories(dir / f);  // empty: removable
    for (const std::string& f : c.files) norvane::testing::writeFileBytes((dir / f).string(), "mine");
    for (int i = 0; i < c.safetyDays; ++i) norvane::testing::writeFileBytes((dir / safetyName(i)).string(), "saved");
    const std::set<std::string> before = namesIn(dir);

    auto written = BackupAuto(*db, dir.string());
    ASSERT_TRUE(written) << c.name << ": " << written.error().text;
    const std::string today = fs::path(*written).filename().string();

    // Built from what was there before: plus the new archive, minus the named losses and the
    // oldest of each kind. The whole folder must match it.
    std::set<std::string> want = before;
    want.insert(today);
    for (const std::string& g : c.gone) want.erase(g);
    // The same first day as makeArchives uses by default, so the same names come out.
    auto day = std::chrono::sys_days(std::chrono::year(2020) / 1 / 1);
    for (int i = 0; i < c.oldestDaysGone; ++i) want.erase(archiveName(day + std::chrono::days(i)));
    for (int i = 0; i < c.oldestSafetyGone; ++i) want.erase(safetyName(i));
    EXPECT_EQ(namesIn(dir), want) << c.name;

    std::size_t own = 0, safety = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      // A folder counts as neither kind, even when it is named like an archive.
      const auto n = e.is_directory() ? std::nullopt : parseArchiveName(e.path().filename().string());
      if (n) ++(n->safety ? safety : own);
    }
    // The 1 is the archive just written: with no earlier day the result is 1, with ten it is 11,
    // and from 29 on it stays at 30.
    EXPECT_EQ(own, std::min<std::size_t>(30, c.earlierDays + c.futureDays + 1)) << c.name;
    EXPECT_EQ(safety, std::min<std::size_t>(10, c.safetyDays)) << c.name;
    for (const std::string& f : c.folders) EXPECT_TRUE(fs::is_directory(dir / f)) << c.name;
  }
}

TEST_F(Backup, PruneLeavesAFolderItCannotListAlone) {
  pruneBackups(home.file("missing"));
  norvane::testing::writeFileBytes(home.file("plain"), "x");
  // Even when told to keep nothing, pruning must not delete a plain file given in place of the
  // folder; a missing folder must pass quietly too.
  pruneBackups(home.file("plain"), Keep{0, 0});
  EXPECT_TRUE(fs::exists(home.file("plain")));
}

TEST_F(Backup, PruneRemovesOnlyStaleTemporaryFiles) {
  const fs::path dir = home.path() / "b";
  makeArchives(dir, 2);
  // A temporary file bears the archive's full name, then a random-looking part and .tmp. Both a
  // matching name and sufficient age are needed for removal.
  const std::string stale = "norvane-2020-01-01.nrvbak.a1b2c3d4e5f60.tmp";
  const std::string fresh = "norvane-2020-01-02.nrvbak.0a0b0c0d0e0f1.tmp";
  const std::string mine = "mes-notes.tmp";
  for (const std::string& f : {stale, fresh, mine}) norvane::testing::writeFileBytes((dir / f).string(), "part");
  const auto old = fs::file_time_type::clock::now() - 48h;
  fs::last_write_time(dir / stale, old);
  // Made as old as the stale one, so that only its name can save it.
  fs::last_write_time(dir / mine, old);

  pruneBackups(dir.string());
  EXPECT_FALSE(fs::exists(dir / stale)) << "a backup cut off two days ago";
  EXPECT_TRUE(fs::exists(dir / fresh)) << "may be a backup being written now";
  EXPECT_TRUE(fs::exists(dir / mine)) << "not ours";
  // The two archives, the fresh temporary file and the user's file.
  EXPECT_EQ(namesIn(dir).size(), 4u);
}

TEST_F(Backup, AFolderThatCannotBeCreatedIsReportedAndNothingWritten) {
  // The file stands where the first folder of the path should be, so no folder below it can be
  // made.
  norvane::testing::writeFileBytes(home.file("Documents"), "a file where a folder should be");
  const std::string dir = home.file("Documents") + "/Norvane Software/Sauvegardes";
  auto written = BackupAuto(*db, dir);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("Not a directory"), std::string::npos) << written.error().text;
  EXPECT_EQ(namesIn(home.path()), std::set<std::string>{"Documents"});
  EXPECT_EQ(norvane::testing::readFileBytes(home.file("Documents")), "a file where a folder should be");
}

// Lets no regular file grow past `bytes` for one scope: writes beyond fail
// with "File too large", as on a full disk.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG and the
  // error can be reported. The limit holds for the whole process and all its threads, so the scope
  // should be kept short.
  explicit FileSizeLimit(rlim_t bytes) {
    old_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lim = saved_;
    // Only the soft limit is lowered. With the hard one untouched, the destructor can raise it
    // again without privileges.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit is lifted before the signal gets its old handling back; the other way round, a write
  // in between could end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_;
};

TEST_F(Backup, ARefusedWriteIsReportedLeavesNoTemporaryFileAndPrunesNothing) {
  // Hex text carries 4 bits a character, so 60 notes of 1000 characters still hold 30,000 random
  // bytes, which deflate cannot bring under 16,384. Seeding comes before the limit, since the
  // database itself has to grow past that size.
  seedRepairs(60, 1000);  // about 60 kB of hex text: compressed well over the limit below
  // (A taken name is no failure: NoBackupReplacesAFile.)
  struct Case {
    const char* name;
    bool limitFileSize;
    const char* wantText;
  };
  const Case cases[] = {
      {"the disk refuses data.bin", true, "File too large"},
  };
  for (const Case& c : cases) {
    norvane::testing::TempDir root;
    const fs::path dir = root.path() / "Sauvegardes";
    makeArchives(dir, 31);  // one more than kept: a successful backup would prune
    const std::set<std::string> before = namesIn(dir);

    Result<std::string> written;
    {
      // The optional lets a case do without the limit, and its block ends the limit before the
      // checks below run.
      std::optional<FileSizeLimit> limit;
      if (c.limitFileSize) limit.emplace(16 * 1024);
      written = BackupAuto(*db, dir.string());
    }
    ASSERT_FALSE(written) << c.name;
    EXPECT_NE(written.error().text.find(c.wantText), std::string::npos) << c.name << ": " << written.error().text;
    // With 31 archives in place, an unchanged folder shows that the failed backup cleaned up its
    // own file and never went on to pruning.
    EXPECT_EQ(namesIn(dir), before) << c.name << ": a temporary file was left or an archive pruned";
  }
}

TEST_F(Backup, AClosedDatabaseFailsTheBackupInsteadOfWritingAnEmptyArchive) {
  addRepair("Galaxy A52");
  const std::string dir = home.file("b");
  auto good = BackupAuto(*db, dir);
  ASSERT_TRUE(good) << good.error().text;
  const std::string kept = norvane::testing::readFileBytes(*good);

  // A backup that took unreadable rows for no rows would give a well-formed archive with a count
  // of 0, just like the one of an empty store; only a reported failure tells the two apart.
  ASSERT_TRUE(db->Close());
  auto written = BackupAuto(*db, dir);
  EXPECT_FALSE(written);
  EXPECT_EQ(norvane::testing::readFileBytes(*good), kept) << "the day's good archive was replaced";
  EXPECT_EQ(namesIn(dir).size(), 1u);
}

TEST_F(Backup, TwoBackupsAtOnceBothSucceedWithAValidArchiveOfTheirOwn) {
  seedRepairs(300, 200);
  const std::string dir = home.file("b");
  // All rounds share one folder, so from the second on the threads compete for names while the
  // earlier ones are already taken.
  for (std::size_t round = 0; round < 5; ++round) {
    // Lets both threads go at the same moment, which makes it likely that they try for the same
    // name.
    std::barrier start(2);
    Result<std::string> a, b;
    std::thread t1([&] {
      start.arrive_and_wait();
      a = BackupAuto(*db, dir);
    });
    std::thread t2([&] {
      start.arrive_and_wait();
      b = BackupAuto(*db, dir);
    });
    t1.join();
    t2.join();
    ASSERT_TRUE(a) << a.error().text;
    ASSERT_TRUE(b) << b.error().text;
    EXPECT_NE(*a, *b);
    // Two archives a round: 2 after the first, 10 after the fifth.
    EXPECT_EQ(namesIn(dir).size(), 2 * (round + 1)) << "round " << round << ": a temporary file was left";
    for (const std::string& path : {*a, *b}) {
      auto [metaText, dataText] = readArchive(path);
      EXPECT_EQ(ordered_json::parse(metaText)["repairs"], 300);
      EXPECT_EQ(ordered_json::parse(dataText)["repairs"].size(), 300u);
    }
  }
}

// The daily task on clocks the test moves. look() has it look at them and
// returns once it has gone back to waiting (after a run, if one fell due).
struct DailyOnManualClocks {
  // The tests rely on the 24-hour period. The clocks are declared before the task, so they already
  // exist when it takes their readers.
  DailyOnManualClocks(std::shared_ptr<store::Store> db, std::function<std::string()> folder)
      : task(std::move(db), std::move(folder),
             DailyBackup::Options{std::chrono::hours(24), 1h, steady.reader(), wall.reader()}) {}
  // The count of waits is read before the nudge; read after it, the task might already be waiting
  // again and the change would be missed. A false result means that no new wait was seen in time.
  bool look() {
    const auto waits = task.waits();
    task.nudge();
    return norvane::testing::eventually([&] { return task.waits() > waits; });
  }

  norvane::testing::ManualClock<std::chrono::steady_clock> steady;
  norvane::testing::ManualClock<std::chrono::system_clock> wall;
  DailyBackup task;  // last: stopped before the clocks go
};

TEST_F(Backup, DailyTaskBacksUpAtOnceAndAgainEachPeriodUntilStopped) {
  // Atomic because the folder function runs for the task while the test thread reads the count.
  std::atomic<int> asked{0};
  const std::string dir = home.file("daily");
  DailyOnManualClocks daily(db, [&] {
    ++asked;
    return dir;
  });
  // The first wait comes after the first run, so from here on the clocks can be moved without
  // racing it.
  ASSERT_TRUE(norvane::testing::eventually([&] { return daily.task.waits() >= 1; }));
  EXPECT_EQ(daily.task.runs(), 1u);
  for (std::uint64_t run = 2; run <= 3; ++run) {
    // Both clocks pass the period together, and that must give one run, not one for each clock.
    daily.steady.advance(24h);
    daily.wall.advance(24h);
    ASSERT_TRUE(daily.look());
    EXPECT_EQ(daily.task.runs(), run);
  }
  daily.task.Stop();
  const auto runs = daily.task.runs();
  EXPECT_EQ(namesIn(dir).size(), runs) << "one archive a run, none replaced";
  daily.steady.advance(48h);
  daily.wall.advance(48h);
  // A nudge after Stop must do nothing, even with two more days on both clocks.
  daily.task.nudge();
  EXPECT_EQ(daily.task.runs(), runs) << "ran after Stop";
  EXPECT_EQ(asked.load(), static_cast<int>(runs)) << "the folder is asked for at every run";
}

TEST_F(Backup, DailyTaskWaitsThePeriodOnWhicheverClockReachesItFirst) {
  const std::string dir = home.file("daily");
  DailyOnManualClocks daily(db, [&] { return dir; });
  ASSERT_TRUE(norvane::testing::eventually([&] { return daily.task.waits() >= 1; }));
  ASSERT_EQ(daily.task.runs(), 1u);
  EXPECT_EQ(namesIn(dir).size(), 1u);

  // One millisecond short on both clocks: the task looks and must go back to waiting.
  daily.steady.advance(24h - 1ms);
  daily.wall.advance(24h - 1ms);
  ASSERT_TRUE(daily.look());
  EXPECT_EQ(daily.task.runs(), 1u) << "ran before the period";
  // The PC slept: its steady clock stood still while the wall clock went on.
  daily.wall.advance(1ms);
  ASSERT_TRUE(daily.look());
  EXPECT_EQ(daily.task.runs(), 2u);
  // The wall clock was set back: the steady clock still counts the day.
  daily.wall.advance(-48h);
  // The run before restarted the count on both clocks. The steady one then stood at 24h - 1ms and
  // now moves a full 24h from there, while the wall clock is two days behind.
  daily.steady.advance(24h);
  ASSERT_TRUE(daily.look());
  EXPECT_EQ(daily.task.runs(), 3u);
  // Neither clock has moved since the last run, so another look must not start one: the wall clock
  // being behind does not count as due.
  ASSERT_TRUE(daily.look());
  EXPECT_EQ(daily.task.runs(), 3u);
  // Stopping does not wait for the day to pass.
  daily.task.Stop();
}

// What data.bin held before rows were spliced in as stored: every row
// decoded, those without an id left out, the rest encoded again.
std::string decodedDataBin(store::Store& db, const std::string& exportedAt) {
  Bundle b;
  b.ExportedAt = exportedAt;
  b.Settings = domain::GetSettings(db);
  store::Store::Held held = db.lock();
  // rowid settles the order of rows created at the same moment, so that the expected text is the
  // same at each reading.
  store::Statement st(held.db(), "SELECT data FROM repairs ORDER BY created_at ASC, rowid ASC");
  while (st.step()) {
    domain::Repair r = domain::scanRepair(st.text(0));
    // The empty id is the only test here, and it covers rows that do not decode as well as those
    // that decode without an id.
    if (!r.ID.empty()) b.Repairs.push_back(std::move(r));
  }
  // step() ends the loop both at the last row and on an error; this check tells the two apart.
  EXPECT_FALSE(st.failed());
  return bundleJson(b);
}

TEST_F(Backup, DataBinIsWhatDecodingAndEncodingEveryRowWrites) {
  domain::Repair saved;
  // A record with quotes, markup, a line break, a control character, Arabic text and a payment, so
  // that each kind of escaping takes part in the comparison.
  saved.ID = "5a5a5a5a5a5a5a5a5a5a5a5a";
  saved.Reference = "TR-9";
  saved.CustomerName = "Amine <B&B>";
  saved.DeviceModel = "Galaxy \"A52\"";
  saved.Issue = "Écran\n\u0001 شاشة";
  saved.Status = "DELIVERED";
  saved.Price = 4500;
  saved.Payments = {{"p1", 1000, "CASH", "", "2026-01-02T10:00:00Z"}};
  saved.CreatedAt = "2026-01-01T00:00:30Z";
  domain::Repair gone = saved;
  gone.ID = "6b6b6b6b6b6b6b6b6b6b6b6b";
  gone.Deleted = true;
  gone.CreatedAt = "2026-01-01T00:00:40Z";
  const std::string canonical = json::dump(domain::repairToJson(saved));
  // Changes the first occurrence in its own copy of the text. from must occur: otherwise find
  // gives npos and replace throws.
  auto swap = [](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };

  // key goes into the id column and data into the data column, so the two can disagree, as they do
  // in most of the rows below.
  struct Row { const char* key; std::string data; };
  struct Case { const char* name; std::vector<Row> rows; bool saveTwo; };
  // Some rows must be dropped (broken JSON, no id or an empty one); others can be read but are
  // spelled unlike the encoder's output, with spaces, other letter case, an extra member or an
  // escaped slash. Copying those as stored would show as a difference. The last row has the
  // encoder's own form.
  const Case cases[] = {
      {"stored rows of every kind",
       {{"malformed", "{\"id\":\"m1\","},
        {"no-id", "{\"reference\":\"TR-1\",\"status\":\"DEPOSITED\"}"},
        {"empty-id", "{\"id\":\"\",\"reference\":\"TR-2\"}"},
        {"not-object", "[\"id\",\"x\"]"},
        {"trailing", "{\"id\":\"t1\"} {\"id\":\"t2\"}"},
        {"bad-utf8", "{\"id\":\"u1\",\"notes\":\"\xC3(\"}"},
        {"upper-id", "{\"ID\":\"up1\",\"Reference\":\"TR-3\",\"deleted\":true}"},
        {"spaced", "{ \"id\": \"s1\", \"price\": 12 }"},
        {"unknown", swap(canonical, saved.ID, "k1").insert(1, "\"colour\":\"red\",")},
        {"not-deleted", [&] {
          // The closing brace is taken off to append a member the encoder leaves out for a repair
          // that is not deleted, so the stored text and the encoded one differ.
          std::string row = swap(canonical, saved.ID, "d1");
          row.pop_back();
          return row + ",\"deleted\":false}";
        }()},
        {"slash", swap(canonical, saved.ID, "e\\/1")},
        {"as-stored", swap(canonical, saved.ID, "c1")}},
       true},
      {"no row with an id", {{"malformed", "{"}, {"no-id", "{\"issue\":\"x\"}"}}, false},
      {"no rows", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      store::Store::Held held = db->lock();
      // Each case starts from an empty table, while the archives pile up in one folder under names
      // of their own.
      ASSERT_TRUE(store::execScript(held.db(), "DELETE FROM repairs"));
      int minute = 0;
      for (const Row& row : c.rows) {
        store::Statement st(held.db(), "INSERT INTO repairs(id,status,created_at,updated_at,deleted,data) VALUES(?,?,?,?,0,?)");
        st.bind(1, row.key).bind(2, "DEPOSITED").bind(3, "2026-01-01T00:0" + std::to_string(minute++) + ":00Z");
        st.bind(4, "").bind(5, row.data);
        ASSERT_TRUE(st.run());
      }
      if (c.saveTwo) {
        // Copies are handed to save, so the originals stay as built whatever it does with its
        // argument.
        domain::Repair a = saved, b = gone;
        ASSERT_TRUE(domain::save(held, a));
        ASSERT_TRUE(domain::save(held, b));
      }
    }
    auto written = BackupAuto(*db, home.file("b"));
    ASSERT_TRUE(written) << written.error().text;
    auto [metaText, dataText] = readArchive(*written);
    const ordered_json meta = ordered_json::parse(metaText);
    // The archive's own moment is passed in, because it is the one part that depends on when the
    // backup ran; the rest must then match byte for byte.
    const std::string want = decodedDataBin(*db, meta["at"]);
    EXPECT_EQ(dataText, want);
    // When no row is kept the list is null, whose size() is 0 in nlohmann::json, so the count of 0
    // matches there too.
    EXPECT_EQ(meta["repairs"], ordered_json::parse(want)["repairs"].size());
  }
}

}  // namespace
}  // namespace norvane::backup
