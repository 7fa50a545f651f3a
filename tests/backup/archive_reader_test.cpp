/*
 * Checks that readArchive, readArchiveMeta, readArchiveMetaFile and readFileBytes give back what a
 * backup holds and refuse damaged, foreign or oversized input with an exact error text. Sample
 * bundles are turned into the texts of meta.json and data.bin, edited, zipped by the test helpers
 * and read back; the fixture tests instead write an archive from a real store in a temporary
 * folder. Most tests walk a table of named cases, and the name goes into the failure message.
 * Several first prove the unedited input is accepted, so that a refusal can be laid to the edit.
 * The results are compared through the JSON codec, since the helpers below turn settings and
 * repairs into text.
 */
#include "backup/archive_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "support/archive_writers.h"
#include "backup/backup.h"
#include "support/temp_store.h"
#include "support/zip_fixtures.h"
#include "json/codec.h"
#include "domain/editing.h"
#include "domain/intake.h"
#include "domain/repairs.h"
#include "domain/settings.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "domain/open_shop.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using ziptest::Files;

// Settings and repairs are compared as JSON text, which covers the members the codec writes and
// shows a readable difference on failure. A field the codec leaves out would not be compared.
std::string settingsText(const domain::Settings& s) { return json::dump(domain::settingsToJson(s)); }
std::string repairText(const domain::Repair& r) { return json::dump(domain::repairToJson(r)); }

// The id is 22 fixed characters and the number 10 + i, so i = 0 ends in "10" and i = 16 in "26".
// It keeps one length while i stays below 90, and distinct values of i give distinct ids, which
// the reader demands. Accents and markup characters in the fields must survive the round trip.
domain::Repair sampleRepair(int i) {
  domain::Repair r;
  r.ID = "5f3c0e1d2b4a69788796a5" + std::to_string(10 + i);
  r.Reference = "TR-" + std::to_string(1000 + i);
  r.CustomerName = "Amine <B&B>";
  r.DeviceModel = "Galaxy A52";
  r.Issue = "Écran cassé";
  r.Status = "DEPOSITED";
  r.Price = 4500;
  r.AmountPaid = 1000;
  r.PaymentStatus = "PARTIAL";
  // The one payment equals AmountPaid, 1000 of a price of 4500, which agrees with the PARTIAL
  // status.
  r.Payments.push_back({"p" + std::to_string(i), 1000, "CASH", "Acompte", "2026-03-01T10:00:00+01:00"});
  r.CreatedAt = r.StatusChangedAt = r.UpdatedAt = "2026-03-01T10:00:00+01:00";
  return r;
}

// The same count gives the same bundle each time, because dates and ids are fixed. Tests can
// therefore build the input and the expected value by separate calls.
Bundle sampleBundle(int repairs) {
  Bundle b;
  b.ExportedAt = "2026-03-02T08:30:00+01:00";
  b.Settings.StoreName = "Atelier Télé";
  b.Settings.Technicians = std::vector<std::string>{"Karim", "Nadia"};
  for (int i = 0; i < repairs; ++i) b.Repairs.push_back(sampleRepair(i));
  return b;
}

// The two entries' texts, ready for editing.
struct Texts {
  ordered_json meta, data;
};

// ordered_json keeps members in the order they were written, so an unedited text is dumped again
// in the writer's own order; plain nlohmann::json would sort them by name.
Texts textsOf(const Bundle& b) { return {ordered_json::parse(metaJson(b)), ordered_json::parse(bundleJson(b))}; }

// The two entries are dumped independently and nothing brings them back into agreement. An edit of
// meta alone, such as a count of 4 over 3 records, therefore reaches the reader as it stands.
std::string archiveOf(const Texts& t) { return ziptest::zipOf({{"meta.json", t.meta.dump()}, {"data.bin", t.data.dump()}}); }

// Version is checked against the literal 1 and not against want, whose Version sampleBundle leaves
// untouched. The sizes are asserted before the loop so that want is not indexed past its end; a
// failed assertion leaves this helper only, and the calling test goes on.
void expectSameBundle(const Bundle& got, const Bundle& want, const std::string& what) {
  EXPECT_EQ(got.Version, 1) << what;
  EXPECT_EQ(got.ExportedAt, want.ExportedAt) << what;
  EXPECT_EQ(settingsText(got.Settings), settingsText(want.Settings)) << what;
  ASSERT_EQ(got.Repairs.size(), want.Repairs.size()) << what;
  for (std::size_t i = 0; i < got.Repairs.size(); ++i)
    EXPECT_EQ(repairText(got.Repairs[i]), repairText(want.Repairs[i])) << what << ", record " << i + 1;
}

// Gives each test its own empty store in its own folder, so nothing a test saves is seen by
// another. Repairs exist only after a test calls seedShop.
class ArchiveReader : public ::testing::Test {
 protected:
  void SetUp() override {
    db = norvane::testing::openStore(dir.file("norvane.db"));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can dereference
    // db without checking it.
    ASSERT_TRUE(db);
  }

  // Returns the new repair's id, or an empty string if creation failed. It uses EXPECT because the
  // ASSERT macros need a function returning void. The text after << is evaluated only when the
  // check fails, so error() is not called on a success.
  std::string addRepair(const std::string& device) {
    domain::CreateRepairInput in;
    in.DeviceModel = device;
    in.Issue = "Ecran";
    in.TechnicianName = "Karim";
    in.CustomerName = "Amine <B&B>";
    in.CustomerPhone = "0551 23 45 67";
    in.Price = 4500;
    in.Deposit = 1000;
    auto made = domain::CreateRepair(*db, in);
    EXPECT_TRUE(made) << made.error().text;
    return made ? made->repair.ID : std::string();
  }

  // An archive of the store as the program writes it, and its bytes.
  std::string backupBytes(const std::string& name = "norvane-2026-03-02.nrvbak") {
    const std::string path = dir.file(name);
    Status st = writeBackup(*db, path);
    EXPECT_TRUE(st) << st.error().text;
    auto bytes = readFileBytes(path, kMaxDataBytes);
    EXPECT_TRUE(bytes) << bytes.error().text;
    // After a failed read the result is an empty string; the failure is already recorded, and the
    // caller's own check of the archive then fails too.
    return bytes.value_or("");
  }

  // A store of a few repairs, one of them deleted.
  void seedShop() {
    // The values include markup characters, accents, a false flag and a list, so the round trip
    // covers more than plain ASCII text.
    domain::Settings settings;
    settings.StoreName = "Atelier <Télé> & Fils";
    settings.City = "Oran";
    settings.ShowQuoteToCustomer = false;
    settings.Technicians = std::vector<std::string>{"Karim", "Nadia"};
    settings.Lang = "ar";
    ASSERT_TRUE(domain::SaveSettings(*db, settings));
    // A braced list is evaluated from left to right, so ids holds the repairs in the order they
    // were created. GivesBackWhatTheBackupHolds relies on the archive listing them in that same
    // order.
    ids = {addRepair("Galaxy A52"), addRepair("iPhone 12"), addRepair("Redmi Note 11")};
    // Deletion only marks the record: storedRepairs can still fetch it, and the backup must carry
    // it with Deleted set. That is why three repairs are expected and not two.
    ASSERT_TRUE(domain::DeleteRepair(*db, ids[1]));
  }

  // Reads the repairs in the order of ids, deleted ones included, under one lock held for the
  // whole loop. An id that is not found fails the test and is left out of the result.
  std::vector<domain::Repair> storedRepairs() {
    std::vector<domain::Repair> out;
    store::Store::Held held = db->lock();
    for (const std::string& id : ids) {
      auto r = domain::get(held, id);
      EXPECT_TRUE(r) << id;
      if (r) out.push_back(*r);
    }
    return out;
  }

  // Members are destroyed in reverse order, so db is released before dir. Keep dir declared first,
  // or the folder would go while the store still has its file in it.
  norvane::testing::TempDir dir;
  std::shared_ptr<store::Store> db;
  std::vector<std::string> ids;
};

// The expected values are read from the store itself after the backup, so this checks the writer
// and the reader together. The size is asserted before the records are indexed.
TEST_F(ArchiveReader, GivesBackWhatTheBackupHolds) {
  seedShop();
  const std::string zip = backupBytes();
  auto b = readArchive(zip);
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_EQ(b->Version, 1);
  EXPECT_EQ(settingsText(b->Settings), settingsText(domain::GetSettings(*db)));
  EXPECT_EQ(b->Settings.StoreName, "Atelier <Télé> & Fils");
  const std::vector<domain::Repair> stored = storedRepairs();
  ASSERT_EQ(b->Repairs.size(), 3u) << "the deleted repair is in the archive";
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(repairText(b->Repairs[i]), repairText(stored[i])) << i;
  EXPECT_TRUE(b->Repairs[1].Deleted);
  EXPECT_FALSE(b->Repairs[0].Deleted);

  // The listing must agree with the full reading: the count in meta.json equals the number of
  // records, and its time equals ExportedAt in data.bin.
  auto meta = readArchiveMeta(zip);
  ASSERT_TRUE(meta) << meta.error().text;
  EXPECT_EQ(meta->repairs, 3);
  EXPECT_EQ(meta->at, b->ExportedAt);
  EXPECT_FALSE(meta->at.empty());
}

// seedShop is not called, so no settings were saved and no repairs exist. The archive must then
// read back as default settings and an empty list, not as an error.
TEST_F(ArchiveReader, GivesBackAnEmptyStore) {
  const std::string zip = backupBytes();
  auto b = readArchive(zip);
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_TRUE(b->Repairs.empty());
  EXPECT_EQ(settingsText(b->Settings), settingsText(domain::Settings{}));
  auto meta = readArchiveMeta(zip);
  ASSERT_TRUE(meta) << meta.error().text;
  EXPECT_EQ(meta->repairs, 0);
}

// The same content, as other writers and other hands may arrange it.
TEST(ArchiveReaderContent, AcceptsEveryFormOfAValidArchive) {
  norvane::testing::TempDir dir;
  const Bundle want = sampleBundle(3);
  const Files files = {{"meta.json", metaJson(want)}, {"data.bin", bundleJson(want)}};
  Texts renamed = textsOf(want);
  // Member names match without regard to case; unknown members are ignored.
  renamed.data = ordered_json{{"VERSION", 1}, {"exportedAt", want.ExportedAt}, {"Settings", renamed.data["settings"]},
                              {"Repairs", renamed.data["repairs"]}, {"comment", "ignored"}};
  // Unknown members are put into both entries, because each is read by its own checks.
  renamed.meta["note"] = "added by hand";
  Texts emptyList = textsOf(sampleBundle(0));
  // Forces the spelling [] whatever the writer produces for a bundle without repairs. A null list
  // also counts as no repairs, as the case "count of records, list null" below shows.
  emptyList.data["repairs"] = ordered_json::array();

  struct Case {
    const char* name;
    std::string zip;
    Bundle want;
  };
  // Entry order, stored or deflated data, and sizes written after the data, as a zip tool does
  // when its output is a pipe, must make no difference to the result. Each archive is built while
  // this table is initialised, so the outside tools run before the first case is checked.
  const Case cases[] = {
      {"our writer", ziptest::zipOf(files), want},
      {"data.bin first", ziptest::zipOf({files[1], files[0]}), want},
      {"stored by Python's zipfile", archivetest::pythonZip(dir, files, "stored"), want},
      {"deflated by Python's zipfile", archivetest::pythonZip(dir, files, "deflated"), want},
      {"Python's zipfile into a pipe", archivetest::pythonZip(dir, files, "stream"), want},
      {"Info-ZIP's zip", archivetest::infoZip(dir, files, false), want},
      {"Info-ZIP's zip, stored", archivetest::infoZip(dir, files, true), want},
      {"member names in other cases", archiveOf(renamed), want},
      {"repairs an empty list", archiveOf(emptyList), sampleBundle(0)},
  };
  for (const Case& c : cases) {
    auto b = readArchive(c.zip);
    ASSERT_TRUE(b) << c.name << ": " << b.error().text;
    expectSameBundle(*b, c.want, c.name);
  }
}

// Archives whose ZIP is sound but whose entries are not a backup of ours.
TEST(ArchiveReaderContent, RefusesForeignOrDamagedContent) {
  using Edit = std::function<void(Texts&)>;
  // An edit changes the parsed texts in place, and want is the whole error text. Rewording a
  // message in the reader therefore means changing it here as well.
  struct Case {
    const char* name;
    Edit edit;
    const char* want;
  };
  // Edits index records from 0 while messages count from 1, so a change to repairs[1] is reported
  // as record 2. In the last case the third record takes the id of the first, which
  // sampleRepair(0) ends in "10", and the later of the two is the one named.
  const Case cases[] = {
      {"meta version 2", [](Texts& t) { t.meta["version"] = 2; }, "meta.json: version 2 is not supported"},
      {"meta version missing", [](Texts& t) { t.meta.erase("version"); }, "meta.json: version is missing"},
      {"meta version a text", [](Texts& t) { t.meta["version"] = "1"; }, "meta.json: version is not a whole number"},
      {"meta version a fraction", [](Texts& t) { t.meta["version"] = 1.5; }, "meta.json: version is not a whole number"},
      {"meta version null", [](Texts& t) { t.meta["version"] = nullptr; }, "meta.json: version is not a whole number"},
      {"another format", [](Texts& t) { t.meta["format"] = "other-backup"; }, "meta.json: format is not norvane-backup"},
      {"no format", [](Texts& t) { t.meta.erase("format"); }, "meta.json: format is not norvane-backup"},
      {"format not a text", [](Texts& t) { t.meta["format"] = 1; }, "meta.json: format is not norvane-backup"},
      {"meta a list", [](Texts& t) { t.meta = ordered_json::array({t.meta}); }, "meta.json: not a JSON object"},
      {"encrypted", [](Texts& t) { t.meta["encrypted"] = true; }, "meta.json: encrypted archives are not supported"},
      {"count missing", [](Texts& t) { t.meta.erase("repairs"); }, "meta.json: repairs is not a count"},
      {"count negative", [](Texts& t) { t.meta["repairs"] = -1; }, "meta.json: repairs is not a count"},
      {"count a text", [](Texts& t) { t.meta["repairs"] = "3"; }, "meta.json: repairs is not a count"},
      {"count one more", [](Texts& t) { t.meta["repairs"] = 4; }, "meta.json counts 4 repairs, data.bin holds 3"},
      {"count zero", [](Texts& t) { t.meta["repairs"] = 0; }, "meta.json counts 0 repairs, data.bin holds 3"},
      {"count of records, list null", [](Texts& t) { t.data["repairs"] = nullptr; },
       "meta.json counts 3 repairs, data.bin holds 0"},
      {"data version 2", [](Texts& t) { t.data["version"] = 2; }, "data.bin: version 2 is not supported"},
      {"data version 0", [](Texts& t) { t.data["version"] = 0; }, "data.bin: version 0 is not supported"},
      {"data version missing", [](Texts& t) { t.data.erase("version"); }, "data.bin: version is missing"},
      {"data a list", [](Texts& t) { t.data = t.data["repairs"]; }, "data.bin: not a JSON object"},
      {"settings missing", [](Texts& t) { t.data.erase("settings"); }, "data.bin: settings is not an object"},
      {"settings null", [](Texts& t) { t.data["settings"] = nullptr; }, "data.bin: settings is not an object"},
      {"settings a text", [](Texts& t) { t.data["settings"] = "{}"; }, "data.bin: settings is not an object"},
      {"repairs missing", [](Texts& t) { t.data.erase("repairs"); }, "data.bin: repairs is missing"},
      {"repairs an object", [](Texts& t) { t.data["repairs"] = t.data["repairs"][0]; }, "data.bin: repairs is not a list"},
      {"record a number", [](Texts& t) { t.data["repairs"][1] = 7; }, "data.bin: record 2 is not a repair"},
      {"record null", [](Texts& t) { t.data["repairs"][2] = nullptr; }, "data.bin: record 3 is not a repair"},
      {"record a text", [](Texts& t) { t.data["repairs"][0] = t.data["repairs"][0].dump(); },
       "data.bin: record 1 is not a repair"},
      {"record a list", [](Texts& t) { t.data["repairs"][0] = ordered_json::array({t.data["repairs"][0]}); },
       "data.bin: record 1 is not a repair"},
      {"record without id", [](Texts& t) { t.data["repairs"][1].erase("id"); }, "data.bin: record 2 is not a repair"},
      {"record with an empty id", [](Texts& t) { t.data["repairs"][1]["id"] = ""; }, "data.bin: record 2 is not a repair"},
      {"record with a numeric id", [](Texts& t) { t.data["repairs"][1]["id"] = 12; }, "data.bin: record 2 is not a repair"},
      {"an empty record", [](Texts& t) { t.data["repairs"][2] = ordered_json::object(); }, "data.bin: record 3 is not a repair"},
      {"two records of one id", [](Texts& t) { t.data["repairs"][2]["id"] = t.data["repairs"][0]["id"]; },
       "data.bin: record 3 repeats the id 5f3c0e1d2b4a69788796a510"},
  };
  const Texts base = textsOf(sampleBundle(3));
  // Proves that the unedited texts are accepted; otherwise a case could pass for a reason that has
  // nothing to do with its edit.
  ASSERT_TRUE(readArchive(archiveOf(base)));
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so edits do not pile up from one case to the next.
    Texts t = base;
    c.edit(t);
    auto b = readArchive(archiveOf(t));
    ASSERT_FALSE(b) << c.name;
    EXPECT_EQ(b.error().text, c.want) << c.name;
  }
}

// Puts the bad record deep in the list: index 16 of 20 must be reported as record 17. The text put
// there is the Reference that record had, so a familiar value in place of an object is still
// refused.
TEST(ArchiveReaderContent, NamesTheRecordThatIsNoRepair) {
  Texts t = textsOf(sampleBundle(20));
  t.data["repairs"][16] = "TR-1016";
  auto b = readArchive(archiveOf(t));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text, "data.bin: record 17 is not a repair");
}

// Entries whose text is no JSON value, or more than one.
TEST(ArchiveReaderContent, RefusesEntriesThatAreNotJson) {
  const Bundle b = sampleBundle(2);
  const std::string meta = metaJson(b), data = bundleJson(b);
  struct Case {
    const char* name;
    Files files;
    const char* want;
  };
  // A broken meta.json gets the same message as one that holds a list, while data.bin has a
  // message of its own for text that does not parse. The byte 0xFF never occurs in UTF-8, so that
  // case is refused for its encoding although its brackets and quotes are in order.
  const Case cases[] = {
      {"data.bin empty", {{"meta.json", meta}, {"data.bin", ""}}, "data.bin: not JSON"},
      {"data.bin plain text", {{"meta.json", meta}, {"data.bin", "norvane backup"}}, "data.bin: not JSON"},
      {"data.bin cut short", {{"meta.json", meta}, {"data.bin", data.substr(0, data.size() - 1)}}, "data.bin: not JSON"},
      {"data.bin two values", {{"meta.json", meta}, {"data.bin", data + data}}, "data.bin: not JSON"},
      {"data.bin text after the value", {{"meta.json", meta}, {"data.bin", data + "x"}}, "data.bin: not JSON"},
      {"data.bin not UTF-8", {{"meta.json", meta}, {"data.bin", "{\"version\":1,\"exportedAt\":\"\xff\"}"}},
       "data.bin: not JSON"},
      {"meta.json empty", {{"meta.json", ""}, {"data.bin", data}}, "meta.json: not a JSON object"},
      {"meta.json two values", {{"meta.json", meta + meta}, {"data.bin", data}}, "meta.json: not a JSON object"},
  };
  for (const Case& c : cases) {
    auto got = readArchive(ziptest::zipOf(c.files));
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text, c.want) << c.name;
  }
}

// data.bin is read one record at a time: a record that is no repair, or
// repeats an id, ends the reading there, whatever follows it (here a
// record that is no JSON, which a reading of the whole would have refused
// first).
TEST(ArchiveReaderContent, RefusesARecordAsSoonAsItIsRead) {
  // Stops inside the open repairs array. A case adds its records, each followed by a comma, and
  // broken then supplies the last record and the closing brackets.
  const std::string head = R"({"version":1,"exportedAt":"","settings":{},"repairs":[)";
  const std::string broken = R"({"id":"c","notes":not json}]})";
  struct Case {
    const char* name;
    std::string records;
    // What meta.json declares: the case's records plus the broken one. For a, b, a and the broken
    // record that is 4, so the counts agree and a count mismatch cannot be the cause of the
    // refusal.
    int counted;
    const char* want;
  };
  // The last case has no earlier fault, so the reading reaches the broken record and reports it as
  // not JSON. This shows that the other cases really stopped before it.
  const Case cases[] = {
      {"an id repeated", R"({"id":"a"},{"id":"b"},{"id":"a"},)" + broken, 4, "data.bin: record 3 repeats the id a"},
      {"an id repeated at once", R"({"id":"a"},{"id":"a"},)" + broken, 3, "data.bin: record 2 repeats the id a"},
      {"a record without an id", R"({"id":"a"},{"ref":"x"},)" + broken, 3, "data.bin: record 2 is not a repair"},
      {"a number", R"({"id":"a"},7,)" + broken, 3, "data.bin: record 2 is not a repair"},
      {"the broken record itself", R"({"id":"a"},)" + broken, 2, "data.bin: not JSON"},
  };
  for (const Case& c : cases) {
    const std::string meta = R"({"format":"norvane-backup","version":1,"repairs":)" + std::to_string(c.counted) + "}";
    auto got = readArchive(ziptest::zipOf({{"meta.json", meta}, {"data.bin", head + c.records}}));
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text, c.want) << c.name;
  }
}

// The record-by-record reading takes the same texts a whole reading does.
TEST(ArchiveReaderContent, ReadsDataBinInAnyLayoutOfItsText) {
  const Bundle want = sampleBundle(3);
  const Texts t = textsOf(want);
  const std::string meta = t.meta.dump();
  std::string escaped = t.data.dump();
  escaped.replace(escaped.find("\"repairs\""), 9, R"("rep\u0061irs")");
  const std::string records = t.data["repairs"].dump();
  struct Case {
    const char* name;
    std::string data;
  };
  // In "repairs first" the records come before the version and the settings, so the reader may not
  // depend on having seen those two already.
  const Case cases[] = {
      {"indented", t.data.dump(2)},
      {"tabs and line breaks", "\r\n\t" + t.data.dump(1, '\t') + "\n\n"},
      {"an escaped member name", escaped},
      {"repairs first", R"({"repairs":)" + records + R"(,"version":1,"exportedAt":")" + want.ExportedAt +
                            R"(","settings":)" + t.data["settings"].dump() + "}"},
      {"brackets and quotes inside texts", [&] {
         ordered_json d = t.data;
         // Brackets, commas, escaped quotes and backslashes inside a text must not end a record or
         // the list. Finding the end of a record by counting brackets without following strings
         // would go wrong here.
         d["repairs"][1]["notes"] = "] } , \" \\ [{\"id\":\"x\"}";
         d["settings"]["address"] = "]}{[\\\"";
         return d.dump();
       }()},
  };
  for (const Case& c : cases) {
    auto got = readArchive(ziptest::zipOf({{"meta.json", meta}, {"data.bin", c.data}}));
    ASSERT_TRUE(got) << c.name << ": " << got.error().text;
    // The expected values come from parsing the same text in one piece, so the two ways of reading
    // are compared with each other and not with the bundle the text was made from.
    const auto whole = json::parseWhole(c.data);
    ASSERT_TRUE(whole) << c.name;
    ASSERT_EQ(got->Repairs.size(), 3u) << c.name;
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(repairText(got->Repairs[i]), repairText(domain::repairFromValue((*whole)["repairs"][i]))) << c.name;
    EXPECT_EQ(settingsText(got->Settings), settingsText(domain::settingsFromValue((*whole)["settings"]))) << c.name;
  }
}

// Each entry within its cap, each record and the settings within theirs,
// and no more repairs than any shop holds; refused before the cost is paid.
TEST(ArchiveReaderCaps, RefusesWhatNoShopsArchiveHolds) {
  // Declares one repair. In the cases where data.bin holds null this count would not match, so the
  // expected message also shows that the cap was checked before the counts were compared.
  const std::string meta1 = R"({"format":"norvane-backup","version":1,"repairs":1})";
  const std::string head = R"({"version":1,"exportedAt":"","settings":{},"repairs":)";
  // Changes only the size the entry declares and leaves its compressed bytes alone. A few bytes
  // can thus claim to be one more than a cap, and the test needs no huge input.
  auto declared = [](ziptest::RawEntry e, std::uint32_t size) {
    e.size = size;
    return e;
  };
  std::string manyValues = R"([{"id":"a","costs":[)";
  // The list alone holds kMaxPieceValues zeros, and the id comes on top, so the record goes over
  // the limit on values. The first zero takes no comma before it.
  for (std::size_t i = 0; i < kMaxPieceValues; ++i) manyValues += i ? ",0" : "0";
  manyValues += "]}]";
  struct Case {
    const char* name;
    std::string zip;
    std::string want;
  };
  // The declared size is checked first, and what is inflated is checked against it. The second
  // meta.json declares 200 bytes, well within its cap, but holds over 1 MiB of mostly spaces, so
  // only the check made while inflating can stop it. In the cases with kMaxPieceBytes letters, the
  // text around them takes the piece over its limit.
  const Case cases[] = {
      {"meta.json larger than its cap",
       ziptest::craftZip({declared(ziptest::deflatedEntry("meta.json", meta1), kMaxMetaBytes + 1),
                          ziptest::deflatedEntry("data.bin", head + "null}")}),
       "meta.json: " + std::to_string(kMaxMetaBytes + 1) + " bytes, more than the " + std::to_string(kMaxMetaBytes) +
           " an entry may hold"},
      {"meta.json that inflates past what it declares",
       ziptest::craftZip({declared(ziptest::deflatedEntry("meta.json", meta1 + std::string(1 << 20, ' ')), 200),
                          ziptest::deflatedEntry("data.bin", head + "null}")}),
       "meta.json: inflates to more than its declared size"},
      {"data.bin larger than its cap",
       ziptest::craftZip({ziptest::deflatedEntry("meta.json", meta1),
                          declared(ziptest::deflatedEntry("data.bin", head + "null}"), kMaxDataBytes + 1)}),
       "data.bin: " + std::to_string(kMaxDataBytes + 1) + " bytes, more than the " + std::to_string(kMaxDataBytes) +
           " an entry may hold"},
      {"more repairs than any shop",
       ziptest::zipOf({{"meta.json", R"({"format":"norvane-backup","version":1,"repairs":)" +
                                         std::to_string(kMaxArchiveRepairs + 1) + "}"},
                       {"data.bin", head + "null}"}}),
       "meta.json counts " + std::to_string(kMaxArchiveRepairs + 1) + " repairs, more than the " +
           std::to_string(kMaxArchiveRepairs) + " an archive may hold"},
      {"a record longer than any repair",
       ziptest::zipOf({{"meta.json", meta1},
                       {"data.bin", head + R"([{"id":"a","notes":")" + std::string(kMaxPieceBytes, 'x') + "\"}]}"}}),
       "data.bin: record 1 is larger than any repair"},
      {"a record of more values than any repair",
       ziptest::zipOf({{"meta.json", meta1}, {"data.bin", head + manyValues + "}"}}),
       "data.bin: record 1 is larger than any repair"},
      {"settings larger than any shop's",
       ziptest::zipOf({{"meta.json", meta1},
                       {"data.bin", R"({"version":1,"settings":{"address":")" + std::string(kMaxPieceBytes, 'x') +
                                        R"("},"repairs":[{"id":"a"}]})"}}),
       "data.bin: holds more besides its repairs than any shop's settings"},
  };
  for (const Case& c : cases) {
    auto got = readArchive(c.zip);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text, c.want) << c.name;
  }
}

TEST(ArchiveReaderCaps, TakesTheLargestRecordsAShopWrites) {
  // Keeps the caps from being set too low. The first record carries two texts of 1 MiB each, so a
  // kMaxPieceBytes of 2 MiB or less would refuse it; the second carries 5001 payments, the
  // sample's own and 5000 more, which tests the limit on values.
  Bundle b = sampleBundle(2);
  // Every text field of a request's worth, and thousands of lines.
  b.Repairs[0].Notes = std::string(1 << 20, 'n');
  b.Repairs[0].Issue = std::string(1 << 20, 'i');
  for (int i = 0; i < 5000; ++i)
    b.Repairs[1].Payments.push_back({"p" + std::to_string(i), 100, "CASH", "Versement", "2026-03-01T10:00:00+01:00"});
  auto got = readArchive(ziptest::zipOf({{"meta.json", metaJson(b)}, {"data.bin", bundleJson(b)}}));
  ASSERT_TRUE(got) << got.error().text;
  expectSameBundle(*got, b, "large records");
}

// The archive must hold exactly one meta.json and one data.bin at its top level, in either order.
TEST(ArchiveReaderContent, RefusesAnyOtherSetOfEntries) {
  const Bundle b = sampleBundle(1);
  const std::string meta = metaJson(b), data = bundleJson(b);
  struct Case {
    const char* name;
    Files files;
    const char* want;
  };
  // An unexpected name is reported before a missing one: with data.bin renamed to data.json, the
  // message names data.json. With no entries at all, meta.json is the one reported missing. Entry
  // names are matched exactly, unlike the member names inside the JSON, so Meta.json is refused.
  const Case cases[] = {
      {"a third entry", {{"meta.json", meta}, {"data.bin", data}, {"notes.txt", "hello"}}, "unexpected entry notes.txt"},
      {"a third entry first", {{"notes.txt", "hello"}, {"meta.json", meta}, {"data.bin", data}},
       "unexpected entry notes.txt"},
      {"a folder entry", {{"meta.json", meta}, {"data.bin", data}, {"extra/", ""}}, "unexpected entry extra/"},
      {"data.bin missing", {{"meta.json", meta}}, "missing entry data.bin"},
      {"meta.json missing", {{"data.bin", data}}, "missing entry meta.json"},
      {"no entries", {}, "missing entry meta.json"},
      {"data.bin renamed", {{"meta.json", meta}, {"data.json", data}}, "unexpected entry data.json"},
      {"meta.json in other case", {{"Meta.json", meta}, {"data.bin", data}}, "unexpected entry Meta.json"},
      {"in a folder", {{"backup/meta.json", meta}, {"backup/data.bin", data}}, "unexpected entry backup/meta.json"},
      {"meta.json twice", {{"meta.json", meta}, {"meta.json", meta}, {"data.bin", data}}, "duplicate entry meta.json"},
  };
  for (const Case& c : cases) {
    const std::string zip = ziptest::zipOf(c.files);
    auto got = readArchive(zip);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text, c.want) << c.name;
    // The listing applies the same rule to the entries with the same messages, even where only
    // data.bin is at fault. This meta hides the text of the same name above.
    auto meta = readArchiveMeta(zip);
    ASSERT_FALSE(meta) << c.name;
    EXPECT_EQ(meta.error().text, c.want) << c.name;
  }
}

// Damage to the bytes of a real archive.
class DamagedArchive : public ArchiveReader {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base must be called here, and first: it
    // opens the store that seedShop fills.
    ArchiveReader::SetUp();
    seedShop();
    zip = backupBytes();
    layout = ziptest::layoutOf(zip);
    ASSERT_EQ(layout.central.size(), 2u);
    // The fixed part of a central directory header is 46 bytes long and the name follows it. This
    // pins index 1 to data.bin and index 0 to meta.json, which the tests below take for granted.
    ASSERT_EQ(zip.substr(layout.central[1] + 46, 8), "data.bin");
    ASSERT_TRUE(readArchive(zip));
  }
  std::string zip;
  ziptest::Layout layout;
};

TEST_F(DamagedArchive, RefusesEveryTruncation) {
  // Tries each proper prefix, from 0 bytes to one short of the whole. The end of central directory
  // record stands last in a ZIP file, so any cut damages it, and the error has to be one of the
  // two that say so, never a complaint about an entry.
  for (std::size_t n = 0; n < zip.size(); ++n) {
    auto b = readArchive(zip.substr(0, n));
    ASSERT_FALSE(b) << "cut to " << n << " bytes";
    const bool named = b.error().text == "not a ZIP archive" ||
                       b.error().text == "not a complete ZIP archive: the end of central directory record is missing";
    EXPECT_TRUE(named) << n << ": " << b.error().text;
  }
}

// No bit of data.bin's compressed bytes can be changed into other content.
// A few bits are ones Inflate never reads, or whose change leaves the
// output the same (the last byte's padding, a code of the Huffman tables
// no data uses; which ones depends on the archive's random ids): the
// archive then reads back as it was, never otherwise.
TEST_F(DamagedArchive, RefusesAnyBitFlippedInTheCompressedData) {
  const std::size_t from = layout.data[1], to = from + layout.packed[1];
  // Makes sure there is enough compressed data for the flips to mean something; over an almost
  // empty range the loop below would prove little.
  ASSERT_GT(to - from, 100u);
  auto original = readArchive(zip);
  ASSERT_TRUE(original);
  std::size_t unchanged = 0;
  for (std::size_t at = from; at < to; ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string z = zip;
      // Flips one bit in a fresh copy, so each archive tried differs from the real one by that bit
      // alone. With n compressed bytes this makes 8 * n full readings, which is why the store is
      // kept small.
      z[at] = static_cast<char>(z[at] ^ (1 << bit));
      auto b = readArchive(z);
      if (b) {
        ++unchanged;
        expectSameBundle(*b, *original, "byte " + std::to_string(at - from) + " bit " + std::to_string(bit));
        continue;
      }
      EXPECT_TRUE(b.error().text.starts_with("data.bin: ")) << b.error().text;
    }
  }
  // A bound on the harmless bits described above. Without it, a reader that ignored the damage and
  // still returned the old content for many flips would pass.
  EXPECT_LE(unchanged, 16u) << "of " << 8 * (to - from) << " bits";
  std::string z = zip;
  // Damages a byte in the middle of data.bin's compressed bytes. The listing must still succeed,
  // since meta.json and the directory are whole.
  z[from + (to - from) / 2] ^= 0x04;
  auto meta = readArchiveMeta(z);
  EXPECT_TRUE(meta) << "listing does not expand data.bin: " << meta.error().text;
}

TEST_F(DamagedArchive, RefusesLiesAndForeignStructure) {
  using Edit = std::function<void(std::string&, const ziptest::Layout&)>;
  // Builds an edit that shifts the uncompressed size of data.bin, found at offset 24 of its
  // central header and 22 of its local one. Both change together, so the headers still agree and
  // the lie shows only on inflating. The inner lambda copies delta because it is called after
  // dataSize has returned.
  auto dataSize = [](std::int64_t delta) {
    return [delta](std::string& z, const ziptest::Layout& l) {
      for (std::size_t at : {l.central[1] + 24, l.local[1] + 22})
        ziptest::put32(z, at, static_cast<std::uint32_t>(ziptest::get32(z, at) + delta));
    };
  };
  struct Case {
    const char* name;
    Edit edit;
    const char* want;
  };
  const Case cases[] = {
      {"random bytes",
       [](std::string& z, const ziptest::Layout&) {
         // The standard fixes the sequence mt19937 gives for a seed, so the same bytes are tried
         // on every run and platform.
         std::mt19937 gen(5);
         for (char& c : z) c = static_cast<char>(gen());
       },
       "not a ZIP archive"},
      {"ZIP64 end record", [](std::string& z, const ziptest::Layout&) { z = ziptest::withZip64End(z, true); },
       "ZIP64 archives are not supported"},
      {"data.bin declared smaller than it inflates", dataSize(-100), "data.bin: inflates to more than its declared size"},
      {"data.bin declared larger than it inflates", dataSize(100), "data.bin: inflates to less than its declared size"},
      {"data.bin CRC changed in both headers",
       [](std::string& z, const ziptest::Layout& l) {
         // The checksum starts at offset 16 of the central header and 14 of the local one.
         // Flipping the same bit in both keeps them equal, so only comparing it with the inflated
         // data can find the change.
         z[l.central[1] + 16] ^= 1;
         z[l.local[1] + 14] ^= 1;
       },
       "data.bin: CRC mismatch"},
      {"meta.json's local header damaged", [](std::string& z, const ziptest::Layout& l) { z[l.local[0]] = 'X'; },
       "entry meta.json: local header is missing"},
      {"data.bin renamed in both headers",
       [](std::string& z, const ziptest::Layout& l) {
         // The name starts at offset 46 of the central header and 30 of the local one. The new
         // name also has 8 characters, so no offset or length in the archive moves.
         z.replace(l.central[1] + 46, 8, "data.txt");
         z.replace(l.local[1] + 30, 8, "data.txt");
       },
       "unexpected entry data.txt"},
  };
  for (const Case& c : cases) {
    std::string z = zip;
    c.edit(z, layout);
    auto b = readArchive(z);
    ASSERT_FALSE(b) << c.name;
    EXPECT_EQ(b.error().text, c.want) << c.name;
  }
}

TEST(ArchiveReaderFile, ReadsWholeFilesUpToTheCap) {
  norvane::testing::TempDir dir;
  const std::string content(10000, 'z');
  // The space and the accented letter check that a path is taken as UTF-8.
  const std::string path = dir.file("norvane-2026-03-02 é.nrvbak");
  norvane::testing::writeFileBytes(path, content);
  const std::string empty = dir.file("empty.nrvbak");
  norvane::testing::writeFileBytes(empty, "");
  struct Case {
    const char* name;
    std::string path;
    std::size_t cap;
    std::string want;  // the content, or the error
    bool ok;
  };
  // The cap is inclusive: 10000 bytes pass with a cap of 10000 and are refused with 9999. A cap of
  // 0 still admits an empty file. SIZE_MAX means no limit in effect, and it is the value at which
  // a cap + 1 in the reader's arithmetic would wrap to 0.
  const Case cases[] = {
      {"under the cap", path, 20000, content, true},
      {"at the cap", path, content.size(), content, true},
      {"a byte over the cap", path, content.size() - 1, "BACKUP_TOO_LARGE", false},
      {"no room at all", path, 0, "BACKUP_TOO_LARGE", false},
      {"empty file", empty, 0, "", true},
      {"empty file, no cap", empty, SIZE_MAX, "", true},
      {"no cap", path, SIZE_MAX, content, true},
  };
  for (const Case& c : cases) {
    auto got = readFileBytes(c.path, c.cap);
    ASSERT_EQ(got.has_value(), c.ok) << c.name << ": " << (got ? "read" : got.error().text);
    // The assertion above has made sure that got holds a value exactly when c.ok is true, so the
    // side chosen here is the one that exists.
    EXPECT_EQ(c.ok ? *got : got.error().text, c.want) << c.name;
  }
}

TEST(ArchiveReaderFile, RefusesWhatIsNoReadableFile) {
  norvane::testing::TempDir dir;
  for (const std::string& path : {dir.file("missing.nrvbak"), dir.file("")}) {
    auto got = readFileBytes(path, kMaxDataBytes);
    ASSERT_FALSE(got) << path;
    // Only the start is compared, because the reason after the path is not fixed by this test.
    EXPECT_TRUE(got.error().text.starts_with("open " + path + ": ")) << got.error().text;
    EXPECT_NE(got.error().text, "BACKUP_TOO_LARGE");
  }
}

// A file far larger than the cap is refused from its size: the reader
// neither reads nor holds it.
TEST(ArchiveReaderFile, RefusesAHugeFileWithoutReadingIt) {
  norvane::testing::TempDir dir;
  const std::string path = dir.file("huge.nrvbak");
  norvane::testing::writeFileBytes(path, "PK");
  std::error_code ec;
  // The shift is done in uintmax_t because 64 << 30 does not fit an int. It gives 64 GiB, which a
  // file system with sparse files stores without taking up the space; where that fails the test is
  // skipped.
  fs::resize_file(norvane::testing::utf8Path(path), std::uintmax_t{64} << 30, ec);  // sparse
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  auto got = readFileBytes(path, std::size_t{1} << 20);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "BACKUP_TOO_LARGE");
}

// The cap holds while reading too: a file may hold more than its size said
// a moment before. Linux's /proc files say 0 and hold more.
TEST(ArchiveReaderFile, CapsAFileThatHoldsMoreThanItsSize) {
  const std::string path = "/proc/self/status";
  std::error_code ec;
  // With an error code, file_size returns the largest uintmax_t on failure, so a missing /proc
  // also ends in the skip.
  if (fs::file_size(path, ec) != 0 || ec) GTEST_SKIP() << "no /proc here";
  auto whole = readFileBytes(path, kMaxDataBytes);
  ASSERT_TRUE(whole) << whole.error().text;
  // The file has to hold more than the cap of 20 used next, or the refusal below would prove
  // nothing.
  ASSERT_GT(whole->size(), 20u);
  auto capped = readFileBytes(path, 20);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().text, "BACKUP_TOO_LARGE");
}

// A listing reads an archive's end, directory and meta.json only: the
// rest of the file is never read, whatever its size.
TEST_F(ArchiveReader, ReadsMetaFromTheFileAlone) {
  seedShop();
  const std::string ours = dir.file("norvane-2026-03-02.nrvbak");
  ASSERT_TRUE(writeBackup(*db, ours));
  // meta.json, then 4 MiB of data.bin that does not compress: far more
  // than a listing may read.
  std::mt19937 gen(7);
  // These bytes are no JSON, so a listing that tried to read data.bin as a backup would fail;
  // success with 7 repairs shows that it did not.
  std::string noise(4 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(gen());
  const std::string big = dir.file("big.nrvbak");
  norvane::testing::writeFileBytes(
      big, ziptest::zipOf({{"meta.json", R"({"format":"norvane-backup","version":1,"repairs":7,"at":"x"})"},
                           {"data.bin", noise}}));
  // Spaces compress to almost nothing, so this file is small while its meta.json is 1 + 1048576 +
  // 26 = 1048603 bytes when inflated. It has to be refused for that size, before its missing
  // version or count is looked at.
  const std::string planted = dir.file("planted.nrvbak");
  norvane::testing::writeFileBytes(
      planted, ziptest::zipOf({{"meta.json", "{" + std::string(1 << 20, ' ') + R"("format":"norvane-backup"})"},
                               {"data.bin", "{}"}}));
  const std::string huge = dir.file("huge.nrvbak");
  norvane::testing::writeFileBytes(huge, "PK");
  std::error_code ec;
  fs::resize_file(norvane::testing::utf8Path(huge), std::uintmax_t{64} << 30, ec);  // sparse
  const bool sparse = !ec;

  struct Case {
    const char* name;
    std::string path;
    bool ok;
    std::int64_t repairs;
    std::string error;
  };
  // For a refused case, error is the start of the expected text; the missing file's message goes
  // on after the path. For an accepted case it stays empty and is not used.
  std::vector<Case> cases = {
      {"the program's archive", ours, true, 3, ""},
      {"a data.bin far larger than what a listing reads", big, true, 7, ""},
      {"a meta.json past its cap", planted, false, 0,
       "meta.json: " + std::to_string(1 + (1 << 20) + std::string_view(R"("format":"norvane-backup"})").size()) +
           " bytes, more than the 4096 an entry may hold"},
      {"no file", dir.file("missing.nrvbak"), false, 0, "open " + dir.file("missing.nrvbak") + ": "},
  };
  // Added only if the file could be made that large. Its end is all zero bytes, so there is no end
  // record to find, and the answer must come without going through the 64 GiB.
  if (sparse) cases.push_back({"64 GiB of nothing", huge, false, 0, "not a ZIP archive"});
  for (const Case& c : cases) {
    auto got = readArchiveMetaFile(c.path);
    ASSERT_EQ(got.has_value(), c.ok) << c.name << ": " << (got ? "read" : got.error().text);
    if (got) {
      EXPECT_EQ(got->repairs, c.repairs) << c.name;
      // Reading the whole file into memory and listing it from there must give the same time, so
      // the two ways to a listing cannot drift apart. This is done only for accepted files, which
      // are small enough to load.
      auto whole = readFileBytes(c.path, kMaxDataBytes);
      ASSERT_TRUE(whole);
      auto same = readArchiveMeta(*whole);
      ASSERT_TRUE(same) << c.name;
      EXPECT_EQ(same->at, got->at) << c.name;
    } else {
      EXPECT_TRUE(got.error().text.starts_with(c.error)) << c.name << ": " << got.error().text;
    }
  }
}

}  // namespace
}  // namespace norvane::backup
