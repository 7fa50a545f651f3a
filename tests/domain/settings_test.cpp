#include "domain/settings.h"

#include <gtest/gtest.h>

#include "store/outbox.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::domain {
namespace {

using List = std::vector<std::string>;

std::shared_ptr<store::Store> openTemp(const testing::TempDir& dir) { return testing::openStore(dir.file("norvane.db")); }

TEST(Settings, NewDatabaseReadsTheDefaults) {
  testing::TempDir dir;
  auto store = openTemp(dir);
  Settings s = GetSettings(*store);
  EXPECT_EQ(s.RefPrefix, "TR");
  EXPECT_TRUE(s.ShowQuoteToCustomer);
  EXPECT_EQ(s.Lang, "fr");
  EXPECT_EQ(s.Technicians, List{});
  EXPECT_EQ(s.DeviceModels, List{});
  EXPECT_EQ(s.IssuePresets, (List{"Flash", "FRP", "Flash + FRP"}));
  EXPECT_EQ(json::dump(settingsToJson(s)),
            R"({"storeName":"","city":"","address":"","phone":"","email":"","openingHours":"",)"
            R"("refPrefix":"TR","showQuoteToCustomer":true,"technicians":[],"deviceModels":[],)"
            R"("issuePresets":["Flash","FRP","Flash + FRP"],"lang":"fr","messageTemplates":{},"warrantyDays":0})");
}

TEST(Settings, StoredRecordsReadOverTheDefaults) {
  struct Case {
    const char* name;
    const char* stored;
    TextList presets;
    std::string prefix;
    bool quote;
  };
  const List defaults{"Flash", "FRP", "Flash + FRP"};
  const Case cases[] = {
      {"no issuePresets member", R"({"storeName":"A"})", defaults, "TR", true},
      {"an empty list", R"({"issuePresets":[]})", List{}, "TR", true},
      {"a null list", R"({"issuePresets":null})", std::nullopt, "TR", true},
      {"null text and boolean keep defaults", R"({"refPrefix":null,"showQuoteToCustomer":null})",
       defaults, "TR", true},
      {"values replace defaults", R"({"refPrefix":"RP","showQuoteToCustomer":false,"issuePresets":["x"]})",
       List{"x"}, "RP", false},
      {"a wrong type keeps the default, others are taken", R"({"refPrefix":7,"showQuoteToCustomer":false})",
       defaults, "TR", false},
      {"not one well-formed value", R"({"refPrefix":"RP"} junk)", defaults, "TR", true},
  };
  for (const Case& c : cases) {
    Settings s = settingsFromJson(c.stored);
    EXPECT_EQ(s.IssuePresets, c.presets) << c.name;
    EXPECT_EQ(s.RefPrefix, c.prefix) << c.name;
    EXPECT_EQ(s.ShowQuoteToCustomer, c.quote) << c.name;
  }
}

TEST(Settings, CleanList) {
  const std::string arabic40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xd9\x85";  // 80 bytes
    return s;
  }();
  struct Case {
    const char* name;
    TextList in;
    std::size_t most;
    List want;
  };
  const Case cases[] = {
      {"trim, duplicates ignoring case, empties, limit", List{" Karim ", "karim", "", "Yacine", "Ali"}, 2,
       List{"Karim", "Yacine"}},
      {"inner spaces collapse", List{"Galaxy  S21", "Redmi\tNote  12"}, 100, List{"Galaxy S21", "Redmi Note 12"}},
      {"null gives an empty list", std::nullopt, 30, List{}},
      {"only blanks", List{" ", "\t"}, 30, List{}},
      {"accented duplicates", List{"\xc3\x89" "cran", "\xc3\xa9" "cran"}, 30, List{"\xc3\x89" "cran"}},
      {"cut at 60 bytes on a character", List{arabic40}, 30, List{arabic40.substr(0, 60)}},
      {"cut on an odd limit keeps whole letters", List{"a" + arabic40}, 30, List{"a" + arabic40.substr(0, 58)}},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanList(c.in, c.most), c.want) << c.name;

  // Entries are compared with the kept ones as kept (after their cut), the
  // new entry before its own cut.
  const std::string x60(60, 'x'), x61(61, 'x');
  EXPECT_EQ(cleanList(List{x61, x60}, 30), List{x60});
  EXPECT_EQ(cleanList(List{x60, x61}, 30), (List{x60, x60}));
}

TEST(Settings, SaveCleansStoresAndQueues) {
  testing::TempDir dir;
  auto store = openTemp(dir);
  Settings in;
  in.StoreName = "Atelier <Amine>";
  in.Technicians = List{" Karim ", "karim", "", "Yacine", "Ali"};
  in.DeviceModels = std::nullopt;
  auto saved = SaveSettings(*store, in);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Technicians, (List{"Karim", "Yacine"}));
  EXPECT_EQ(saved->DeviceModels, List{});
  Settings read = GetSettings(*store);
  EXPECT_EQ(read.StoreName, "Atelier <Amine>");
  EXPECT_EQ(read.Technicians, (List{"Karim", "Yacine"}));

  auto batch = store::takeBatch(*store, 200);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].key, "settings:main");
  auto payload = json::parseWhole(batch[0].payload);
  ASSERT_TRUE(payload);
  json::Reader r(&*payload);
  EXPECT_EQ(r.text("kind"), "settings");
  EXPECT_EQ(r.text("localId"), "main");
  EXPECT_FALSE(r.has("deleted"));
  EXPECT_EQ(r.object("data").text("storeName"), "Atelier <Amine>");
  EXPECT_EQ(r.text("at")->size(), 20u);

  // An unchanged save is queued again, replacing the row.
  ASSERT_TRUE(SaveSettings(*store, read));
  EXPECT_EQ(store::PendingCount(*store), 1);
}

TEST(Settings, AFailedSaveChangesNothing) {
  testing::TempDir dir;
  auto store = openTemp(dir);
  Settings first;
  first.StoreName = "Premier";
  ASSERT_TRUE(SaveSettings(*store, first));
  const auto before = store::takeBatch(*store, 10);
  {
    // The outbox write fails inside the save's transaction.
    store::Store::Held held = store->lock();
    sqlite3_exec(held.db(),
                 "CREATE TRIGGER no_outbox BEFORE UPDATE ON outbox BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                 nullptr, nullptr, nullptr);
  }
  Settings second;
  second.StoreName = "Second";
  auto r = SaveSettings(*store, second);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "disk full");
  EXPECT_EQ(GetSettings(*store).StoreName, "Premier");
  EXPECT_EQ(store::takeBatch(*store, 10)[0].payload, before[0].payload);
}

}  // namespace
}  // namespace norvane::domain
