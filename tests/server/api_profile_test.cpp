// The shop profile over HTTP: the document GET "store/profile" answers and
// how a PATCH body changes it, is cleaned, queued for the cloud and wakes
// the sync worker.
#include <gtest/gtest.h>

#include "domain/message_templates.h"
#include "store/outbox.h"
#include "support/live_server.h"

namespace norvane::apitest {
namespace {

using nlohmann::json;

// The built-in message of every status and language, as the document shows them.
json defaultTemplates() {
  json t = json::object();
  for (auto status : domain::kTemplateStatuses)
    for (auto lang : domain::kTemplateLanguages)
      t[std::string(status)][std::string(lang)] = domain::defaultTemplate(status, lang);
  return t;
}

std::string newProfile() {
  return "{\"address\":\"\",\"city\":\"\",\"deviceModels\":[],\"email\":\"\",\"id\":\"local\","
         "\"issuePresets\":[\"Flash\",\"FRP\",\"Flash + FRP\"],\"messageTemplates\":" +
         defaultTemplates().dump() +
         ",\"name\":\"\",\"openingHours\":\"\","
         "\"phone\":\"\",\"refPrefix\":\"TR\",\"showQuoteToCustomer\":true,\"status\":\"ACTIVE\","
         "\"subscriptions\":[],\"technicians\":[],\"warrantyDays\":0}\n";
}

// A full form, and the document it leaves.
const char kSeedForm[] =
    R"({"storeName":"Atelier Oran","city":"Oran","address":"12 rue Larbi Ben M'hidi",)"
    R"("phone":"0555 12 34 56","email":"atelier@example.dz","openingHours":"9h-19h",)"
    R"("showQuoteToCustomer":true,"technicians":["Karim"],"deviceModels":["Galaxy S21"],)"
    R"("issuePresets":["Écran"]})";

json seededProfile() {
  return json{{"address", "12 rue Larbi Ben M'hidi"},
              {"city", "Oran"},
              {"deviceModels", {"Galaxy S21"}},
              {"email", "atelier@example.dz"},
              {"id", "local"},
              {"issuePresets", {"Écran"}},
              {"messageTemplates", defaultTemplates()},
              {"name", "Atelier Oran"},
              {"openingHours", "9h-19h"},
              {"phone", "0555 12 34 56"},
              {"refPrefix", "TR"},
              {"showQuoteToCustomer", true},
              {"status", "ACTIVE"},
              {"subscriptions", json::array()},
              {"technicians", {"Karim"}},
              {"warrantyDays", 0}};
}

// What a form that names none of the texts leaves of the seeded document.
json seededWithTextsCleared() {
  // Starts from the seeded document because the three lists and the name survive a form that
  // leaves them out. "name" is therefore missing from the loop below on purpose.
  json p = seededProfile();
  for (const char* k : {"address", "city", "email", "openingHours", "phone"}) p[k] = "";
  // A form without the flag stores false; it neither keeps the seeded true nor returns to the
  // default true.
  p["showQuoteToCustomer"] = false;
  return p;
}

// Empties the server's wake queue, so a later signal is known to come from
// the request under test.
void drainWake(LiveServer& s) {
  while (s.wake().tryReceive()) {
  }
}

TEST(ApiProfile, NewDatabaseGivesTheDefaultDocument) {
  LiveServer s;
  const Reply r = s.call("GET", "/api/store/profile");
  ASSERT_EQ(r.status, 200) << r;
  EXPECT_EQ(r.body, newProfile());
  const json doc = r.json();
  EXPECT_EQ(doc.size(), 16u);
  EXPECT_FALSE(doc.contains("lang"));
  EXPECT_FALSE(doc.contains("storeName"));
}

TEST(ApiProfile, SeedFormGivesItsDocument) {
  LiveServer s;
  const Reply saved = s.call("PATCH", "/api/store/profile", kSeedForm);
  ASSERT_EQ(saved.status, 200) << saved;
  EXPECT_EQ(saved.json(), seededProfile());
  const Reply read = s.call("GET", "/api/store/profile");
  // Compares raw text, so the PATCH reply and a later GET must agree in key order and spacing too,
  // not only in content.
  EXPECT_EQ(read.body, saved.body);
  EXPECT_FALSE(read.json().contains("lang"));
}

// Fixes the merge rules of a form: an absent text clears, an absent flag becomes false, while an
// absent or null list and an unusable name keep what was stored.
TEST(ApiProfile, PatchFormReplacesWhatItNamesAndClearsAbsentTexts) {
  struct Case {
    const char* name;
    const char* body;
    json expected;
  };
  // Takes the base by value, so `cleared` stays unchanged for the next row. update() overwrites
  // whole top-level members: a new list replaces the old one and is not merged with it.
  auto with = [](json base, const json& changes) {
    base.update(changes);
    return base;
  };
  const json cleared = seededWithTextsCleared();
  // Most rows start from `cleared` and add back what the form names: with storeName "" and city
  // "Alger", the city goes from "" to "Alger" while the name stays "Atelier Oran". Two rows start
  // from the seeded document instead, because their forms name the flag and at least four of the
  // five texts.
  const Case cases[] = {
      {"a non-empty storeName replaces the name; the texts left out clear; lists kept",
       R"({"storeName":"Nouveau nom"})", with(cleared, {{"name", "Nouveau nom"}})},
      {"an empty storeName keeps the name", R"({"storeName":"","city":"Alger"})",
       with(cleared, {{"city", "Alger"}})},
      {"a storeName of another type keeps the name", R"({"storeName":null,"city":"Blida"})",
       with(cleared, {{"city", "Blida"}})},
      {"a list given replaces its list, even empty",
       R"({"technicians":[],"deviceModels":["Redmi Note 8","iPhone 12"]})",
       with(cleared, {{"technicians", json::array()}, {"deviceModels", {"Redmi Note 8", "iPhone 12"}}})},
      {"a null or missing list keeps its list", R"({"city":"Sétif","technicians":null,"issuePresets":null})",
       with(cleared, {{"city", "Sétif"}})},
      {"a form without email clears the e-mail",
       R"({"storeName":"Atelier Oran","city":"Oran","address":"12 rue Larbi Ben M'hidi",)"
       R"("phone":"0555 12 34 56","openingHours":"9h-19h","showQuoteToCustomer":true})",
       with(seededProfile(), {{"email", ""}})},
      {"every text replaced",
       R"({"city":"Annaba","address":"3 bd","phone":"0666","email":"b@c.dz","openingHours":"24/7",)"
       R"("showQuoteToCustomer":false})",
       with(seededProfile(), {{"city", "Annaba"},
                              {"address", "3 bd"},
                              {"phone", "0666"},
                              {"email", "b@c.dz"},
                              {"openingHours", "24/7"},
                              {"showQuoteToCustomer", false}})},
      {"showQuoteToCustomer alone is a form", R"({"showQuoteToCustomer":true})",
       with(cleared, {{"showQuoteToCustomer", true}})},
      {"showQuoteToCustomer false is taken", R"({"showQuoteToCustomer":false,"city":"Oran"})",
       with(cleared, {{"city", "Oran"}})},
      {"showQuoteToCustomer of another type reads as left out", R"({"showQuoteToCustomer":"yes"})", cleared},
      {"refPrefix in a form is ignored", R"({"refPrefix":"ZZ","city":"Oran"})",
       with(cleared, {{"city", "Oran"}})},
      {"member names match whatever their letter case",
       R"({"STORENAME":"Majuscules","City":"Tlemcen","showquotetocustomer":true,"TECHNICIANS":["Ali"]})",
       with(cleared, {{"name", "Majuscules"}, {"city", "Tlemcen"}, {"showQuoteToCustomer", true},
                      {"technicians", {"Ali"}}})},
      {"lang beside a form changes only the form", R"({"lang":"ar","phone":"0777"})",
       with(cleared, {{"phone", "0777"}})},
  };
  for (const Case& c : cases) {
    // A new server and database for each row, so a row cannot pass or fail because of what an
    // earlier one saved.
    LiveServer s;
    ASSERT_EQ(s.call("PATCH", "/api/store/profile", kSeedForm).json(), seededProfile()) << c.name;
    const Reply r = s.call("PATCH", "/api/store/profile", c.body);
    EXPECT_EQ(r.status, 200) << c.name << ": " << r;
    EXPECT_EQ(r.json(), c.expected) << c.name;
    // The PATCH reply alone could show a document that was never stored; the GET proves it was.
    EXPECT_EQ(s.call("GET", "/api/store/profile").json(), c.expected) << c.name << " (read back)";
  }
}

// Gives 2n bytes, so 40 letters are 80 bytes and a 60-byte cut leaves exactly 30.
std::string arabicLetters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xd8\xa8";  // U+0628, two bytes
  return s;
}

// Gives 3n bytes. After "ab", 19 signs end at byte 59 and a 20th would end at byte 62, so a
// 60-byte limit keeps 19.
std::string euroSigns(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xe2\x82\xac";  // U+20AC, three bytes
  return s;
}

// Counts from 1, so numbered("Model ", 120) runs from "Model 1" to "Model 120" and its first 100
// entries equal numbered("Model ", 100). That lets a row check that the cut drops the tail and
// keeps the order.
std::vector<std::string> numbered(const std::string& stem, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

// Cleaning keeps the first spelling of a duplicate, and blanks and duplicates do not use up the
// limit: of " Karim ", "karim", "", "Yacine", "Ali" the first and fourth fill the two technician
// places and "Ali" is dropped. The length limit counts bytes, not letters: "a" plus 29 two-byte
// letters is 59 bytes, and a 30th would end at byte 61.
TEST(ApiProfile, ListsAreCleanedOnSave) {
  struct Case {
    const char* name;
    const char* member;
    std::vector<std::string> given;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"trimmed, duplicates ignoring case dropped, at most two technicians", "technicians",
       {" Karim ", "karim", "", "Yacine", "Ali"}, {"Karim", "Yacine"}},
      {"inner runs of spaces collapse", "deviceModels", {"Galaxy  S21", "  iPhone   12 ", "galaxy s21"},
       {"Galaxy S21", "iPhone 12"}},
      {"only blanks give an empty list", "issuePresets", {"", "   "}, {}},
      {"duplicates ignoring accented case", "issuePresets", {"Écran cassé", "écran CASSÉ", "Batterie"},
       {"Écran cassé", "Batterie"}},
      {"cut to 60 bytes", "deviceModels", {std::string(70, 'x')}, {std::string(60, 'x')}},
      {"two-byte letters cut to 60 bytes", "technicians", {arabicLetters(40)}, {arabicLetters(30)}},
      {"a letter across the 60th byte is left out whole", "deviceModels", {"a" + arabicLetters(40)},
       {"a" + arabicLetters(29)}},
      {"three-byte characters across the limit", "issuePresets", {"ab" + euroSigns(25)},
       {"ab" + euroSigns(19)}},
      {"at most 100 device models", "deviceModels", numbered("Model ", 120), numbered("Model ", 100)},
      {"at most 30 issue presets", "issuePresets", numbered("Panne ", 40), numbered("Panne ", 30)},
  };
  for (const Case& c : cases) {
    LiveServer s;
    // The double braces make an object with one member. A list member alone is enough for the body
    // to count as a form.
    const Reply r = s.call("PATCH", "/api/store/profile", json{{c.member, c.given}}.dump());
    ASSERT_EQ(r.status, 200) << c.name << ": " << r;
    const json doc = r.json();
    EXPECT_EQ(doc[c.member], json(c.kept)) << c.name;
    EXPECT_EQ(s.call("GET", "/api/store/profile").json()[c.member], json(c.kept)) << c.name;
    // Nothing cut mid-character: the raw reply holds no replacement mark.
    EXPECT_EQ(r.body.find("\xef\xbf\xbd"), std::string::npos) << c.name;
    // A serializer may write the same mark as an ASCII escape, which the raw byte search above
    // would not find.
    EXPECT_EQ(r.body.find("\\ufffd"), std::string::npos) << c.name;
  }
}

TEST(ApiProfile, BodiesWithoutFormMembersChangeNoMember) {
  struct Case {
    const char* name;
    std::string body;
    bool changesStoredSettings;  // "lang" is stored beside the profile
  };
  const Case cases[] = {
      {"only lang", R"({"lang":"ar"})", true},
      {"not JSON", "not json", false},
      {"an empty body", "", false},
      {"only refPrefix", R"({"refPrefix":"ZZ"})", false},
      {"an unknown member", R"({"shopName":"X","name":"Y"})", false},
      {"a JSON array", R"([{"storeName":"X"}])", false},
      {"a JSON text", R"("storeName")", false},
      {"JSON null", "null", false},
      {"a form cut short", R"({"storeName":"X","city")", false},
  };
  for (const Case& c : cases) {
    LiveServer s;
    ASSERT_EQ(s.call("PATCH", "/api/store/profile", kSeedForm).status, 200) << c.name;
    const json before = s.call("GET", "/api/store/profile").json();
    const std::int64_t queued = store::PendingCount(s.store());
    drainWake(s);
    const Reply r = s.call("PATCH", "/api/store/profile", c.body);
    EXPECT_EQ(r.status, 200) << c.name << ": " << r;
    EXPECT_EQ(r.json(), before) << c.name;
    EXPECT_EQ(s.call("GET", "/api/store/profile").json(), before) << c.name << " (read back)";
    if (!c.changesStoredSettings) {
      EXPECT_FALSE(s.wake().tryReceive()) << c.name << " woke the sync worker";
      EXPECT_EQ(store::PendingCount(s.store()), queued) << c.name;
    }
  }
}

TEST(ApiProfile, SavedFormIsQueuedForTheCloudAndWakesSync) {
  LiveServer s;
  ASSERT_EQ(store::PendingCount(s.store()), 0);
  for (const char* body : {R"({"storeName":"Atelier Amine","technicians":["Karim"]})",
                           R"({"storeName":"Atelier Amine","city":"Oran"})"}) {
    drainWake(s);
    const Reply r = s.call("PATCH", "/api/store/profile", body);
    ASSERT_EQ(r.status, 200) << body << ": " << r;
    EXPECT_TRUE(s.wake().tryReceive()) << body << " did not wake the sync worker";
    // One row per record: the second save replaces the first.
    EXPECT_EQ(store::PendingCount(s.store()), 1) << body;
    const auto batch = store::takeBatch(s.store(), 10);
    ASSERT_EQ(batch.size(), 1u) << body;
    const json payload = json::parse(batch[0].payload, nullptr, false);
    ASSERT_TRUE(payload.is_object()) << batch[0].payload;
    EXPECT_EQ(payload.value("kind", ""), "settings");
    const json data = payload.value("data", json::object());
    const json sent = json::parse(body);
    EXPECT_EQ(data.value("storeName", ""), sent["storeName"]) << batch[0].payload;
    EXPECT_EQ(data.value("city", "?"), sent.value("city", "")) << batch[0].payload;
    EXPECT_EQ(data.value("technicians", json()), json({"Karim"})) << batch[0].payload;
  }
}

}  // namespace
}  // namespace norvane::apitest
