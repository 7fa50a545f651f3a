// The device members over HTTP: IMEI or serial, condition at drop-off,
// warranty and the unlock code, from intake through edit, search, the
// outbox and pickup.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "domain/intake.h"
#include "domain/repairs.h"
#include "domain/replace_contents.h"
#include "store/sql.h"
#include "support/repair_calls.h"
#include "support/temp_store.h"
#include "views/periods.h"
#include "domain/open_shop.h"

namespace norvane::repairtest {
namespace {

// Long and distinctive, so finding it in a stored row or an outbox payload cannot be a
// coincidence. At 16 bytes it is well within the 64 accepted.
const char kCode[] = "7391-secret-0462";

Reply patch(const LiveServer& s, const std::string& id, const Json& body) {
  return s.call("PATCH", "/api/repairs/" + id, body.dump());
}

// The codes table as stored: repair id to code.
std::map<std::string, std::string> storedCodes(LiveServer& s) {
  // The lock lasts until the function returns, so it is released before the test sends its next
  // request.
  store::Store::Held held = s.store().lock();
  std::map<std::string, std::string> out;
  for (auto& row : testing::query(held.db(), "SELECT repair_id, code FROM unlock_codes")) out[row[0]] = row[1];
  return out;
}

// Returns the JSON text of the data column, or an empty string when no row has this id.
std::string storedRow(LiveServer& s, const std::string& id) {
  store::Store::Held held = s.store().lock();
  store::Statement st(held.db(), "SELECT data FROM repairs WHERE id=?");
  st.bind(1, id);
  return st.step() ? st.text(0) : std::string();
}

// Asks for all periods so that dates do not narrow the result. The query is appended as it stands,
// so callers must percent-encode it themselves, as in "148%201". A status other than 200 is
// recorded as a failure, but the body is still parsed.
Json list(const LiveServer& s, const std::string& query) {
  Reply r = s.call("GET", "/api/repairs?period=all&" + query);
  EXPECT_EQ(r.status, 200) << r;
  return r.json();
}

TEST(DeviceApi, IntakeStoresTheDeviceMembersAndKeepsTheCodeApart) {
  LiveServer s;
  // Each value needs some cleaning: the texts have outer spaces, and the condition list holds an
  // unknown code, a duplicate, a number and two known codes out of order. The two known codes must
  // come back once each, in the fixed order.
  Json v = intake(s, {{"imei", "  356938035643809  "},
                      {"condition", {"WATER_DAMAGE", "SCREEN_SCRATCHED", "BENT", "SCREEN_SCRATCHED", 7}},
                      {"conditionNote", " coin fêlé "},
                      {"warrantyDays", 30},
                      {"unlockCode", std::string(" ") + kCode + " "}});
  const std::string id = v["id"];
  EXPECT_EQ(v["imei"], "356938035643809");
  EXPECT_EQ(v["condition"], (Json{"SCREEN_SCRATCHED", "WATER_DAMAGE"}));
  EXPECT_EQ(v["conditionNote"], "coin fêlé");
  EXPECT_EQ(v["warrantyDays"], 30);
  EXPECT_FALSE(v.contains("unlockCode")) << "only reading one repair carries it";
  EXPECT_FALSE(v.contains("warrantyUntil")) << "no pickup yet";
  EXPECT_FALSE(v.contains("underWarranty"));

  // The code is trimmed too, and it is kept in its own table under the repair's id.
  EXPECT_EQ(storedCodes(s), (std::map<std::string, std::string>{{id, kCode}}));
  const std::string row = storedRow(s, id);
  // Matching one unbroken run of JSON pins both the names of the stored members and their place
  // between the technician and the price.
  EXPECT_NE(row.find(R"("technicianName":"Karim","imei":"356938035643809","condition":["SCREEN_SCRATCHED","WATER_DAMAGE"],"conditionNote":"coin fêlé","warrantyDays":30,"price":null)"),
            std::string::npos)
      << row;
  const std::string payload = queued(s, id);
  EXPECT_NE(payload.find("356938035643809"), std::string::npos) << "the outbox carries the new members";
  // The code must appear neither in the repair's own row nor in the outbox entry.
  for (const std::string& text : {row, payload}) EXPECT_EQ(text.find(kCode), std::string::npos) << text;

  Json one = act(s, "GET", id, "").json();
  EXPECT_EQ(one["unlockCode"], kCode);
  Json items = list(s, "q=")["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].contains("unlockCode"));
  EXPECT_EQ(items[0]["imei"], "356938035643809");
  EXPECT_EQ(list(s, "filter=workshop&pageSize=200")["items"][0].count("unlockCode"), 0u);
}

TEST(DeviceApi, RecordsWithoutTheMembersAreAsBefore) {
  LiveServer s;
  // Blank values count as not given: the IMEI is trimmed to nothing, and the empty list, note and
  // code are dropped.
  Json v = intake(s, {{"imei", "   "}, {"condition", Json::array()}, {"conditionNote", ""}, {"unlockCode", ""}});
  for (const char* key : {"imei", "condition", "conditionNote", "warrantyDays", "warrantyUntil", "underWarranty", "unlockCode"})
    EXPECT_FALSE(v.contains(key)) << key;
  const std::string row = storedRow(s, v["id"]);
  // The search is for plain text, so "condition" also catches a stored "conditionNote".
  for (const char* key : {"imei", "condition", "warrantyDays"}) EXPECT_EQ(row.find(key), std::string::npos) << row;
  EXPECT_TRUE(storedCodes(s).empty());
  EXPECT_FALSE(act(s, "GET", v["id"], "").json().contains("unlockCode"));
}

TEST(DeviceApi, NamesIgnoreCaseAndWrongTypesReadAsAbsent) {
  LiveServer s;
  Json v = intake(s, {{"IMEI", "SN-A1"}, {"Condition", {"NO_POWER"}}, {"CONDITIONNOTE", "x"},
                      {"WarrantyDays", 12}, {"UNLOCKCODE", "1-5-9-6"}});
  EXPECT_EQ(v["imei"], "SN-A1");
  EXPECT_EQ(v["condition"], (Json{"NO_POWER"}));
  EXPECT_EQ(v["conditionNote"], "x");
  EXPECT_EQ(v["warrantyDays"], 12);
  EXPECT_EQ(act(s, "GET", v["id"], "").json()["unlockCode"], "1-5-9-6");

  // Values of the wrong type do not make the intake fail and are not converted: a numeric IMEI, a
  // single string in place of the list and "30" in quotes all read as not given.
  Json w = intake(s, {{"imei", 356938035643809}, {"condition", "NO_POWER"}, {"conditionNote", true},
                      {"warrantyDays", "30"}, {"unlockCode", 1234}});
  for (const char* key : {"imei", "condition", "conditionNote", "warrantyDays"}) EXPECT_FALSE(w.contains(key)) << key;
  EXPECT_FALSE(act(s, "GET", w["id"], "").json().contains("unlockCode"));
}

TEST(DeviceApi, BadValuesAreRefusedOrCut) {
  LiveServer s;
  // Taken before the refused requests, so the later comparison shows that none of them queued
  // anything.
  const auto pending = store::PendingCount(s.store());
  struct Case {
    const char* name;
    Json extra;
    const char* want;
  };
  // A number that breaks the warranty rule is refused, unlike a value that is no number at all,
  // which reads as absent. 366 is one past the highest accepted warranty and 65 bytes one past the
  // longest code.
  const Case cases[] = {
      {"warranty above a year", {{"warrantyDays", 366}}, "INVALID_WARRANTY"},
      {"negative warranty", {{"warrantyDays", -1}}, "INVALID_WARRANTY"},
      {"part of a day", {{"warrantyDays", 1.5}}, "INVALID_WARRANTY"},
      {"a code of 65 bytes", {{"unlockCode", std::string(65, '1')}}, "UNLOCK_CODE_TOO_LONG"},
  };
  for (const Case& c : cases) {
    Json body = {{"deviceModel", "A52"}, {"issue", "x"}, {"technicianName", "Karim"}};
    // The extra members are laid over a body that is otherwise complete, so the bad value is the
    // sole reason for the refusal.
    for (auto& [k, val] : c.extra.items()) body[k] = val;
    Reply r = s.call("POST", "/api/repairs", body.dump());
    EXPECT_EQ(r.json(), (Json{{"message", c.want}, {"statusCode", 400}})) << c.name;
  }
  EXPECT_EQ(store::PendingCount(s.store()), pending) << "nothing stored";
  EXPECT_EQ(intake(s)["reference"], "TR-0001") << "no reference used";

  // Texts that are too long are cut and not refused: 45 characters become 40, and 600 become 500.
  // The code and the warranty sit exactly on their limits, 64 bytes and 365 days, which are still
  // accepted.
  Json v = intake(s, {{"imei", std::string(45, '9')}, {"conditionNote", std::string(600, 'n')},
                      {"unlockCode", std::string(64, '2')}, {"warrantyDays", 365}});
  EXPECT_EQ(v["imei"], std::string(40, '9'));
  EXPECT_EQ(v["conditionNote"], std::string(500, 'n'));
  EXPECT_EQ(v["warrantyDays"], 365);
  EXPECT_EQ(act(s, "GET", v["id"], "").json()["unlockCode"], std::string(64, '2'));
}

TEST(DeviceApi, TheEditChangesWhatItNames) {
  LiveServer s;
  const std::string id = intake(s, {{"imei", "111122223333"}, {"condition", {"NO_SIM_TRAY"}},
                                    {"warrantyDays", 30}, {"unlockCode", kCode}})["id"];
  // An empty object names no member, so each value from the intake must survive.
  Json v = patch(s, id, Json::object()).json();
  EXPECT_EQ(v["imei"], "111122223333");
  EXPECT_EQ(v["condition"], (Json{"NO_SIM_TRAY"}));
  EXPECT_EQ(v["warrantyDays"], 30);
  EXPECT_EQ(storedCodes(s)[id], kCode) << "an edit that names no code keeps it";

  // A condition list in an edit replaces the old one and is not merged with it: NO_SIM_TRAY goes,
  // FRAME_DENTED comes in and the unknown NOPE is dropped.
  v = patch(s, id, {{"imei", " 35-209900-176148-1 "}, {"condition", {"FRAME_DENTED", "NOPE"}},
                    {"conditionNote", "bosse"}, {"warrantyDays", 90}, {"unlockCode", "0000"}})
          .json();
  EXPECT_EQ(v["imei"], "35-209900-176148-1");
  EXPECT_EQ(v["condition"], (Json{"FRAME_DENTED"}));
  EXPECT_EQ(v["conditionNote"], "bosse");
  EXPECT_EQ(v["warrantyDays"], 90);
  EXPECT_FALSE(v.contains("unlockCode"));
  EXPECT_EQ(act(s, "GET", id, "").json()["unlockCode"], "0000");

  // Each member is named here with an empty value, which clears it. For the warranty that value is
  // null, since 0 would be a warranty of its own.
  v = patch(s, id, {{"condition", Json::array()}, {"conditionNote", ""}, {"warrantyDays", nullptr}, {"imei", ""}}).json();
  for (const char* key : {"imei", "condition", "conditionNote", "warrantyDays"})
    EXPECT_FALSE(v.contains(key)) << key << ": emptied, or back to the shop's warranty";

  EXPECT_EQ(patch(s, id, {{"warrantyDays", 400}}).json()["message"], "INVALID_WARRANTY");
  // The valid IMEI shares a body with a code that is too long. The IMEI was cleared above, so its
  // absence afterwards shows that the refusal held back the whole edit.
  EXPECT_EQ(patch(s, id, {{"unlockCode", std::string(65, 'x')}, {"imei", "changed"}}).json()["message"],
            "UNLOCK_CODE_TOO_LONG");
  EXPECT_FALSE(act(s, "GET", id, "").json().contains("imei")) << "a refused edit stores nothing";

  // Spaces are trimmed to an empty code, and the row is removed instead of being kept with an
  // empty text.
  EXPECT_EQ(patch(s, id, {{"unlockCode", "  "}}).status, 200);
  EXPECT_TRUE(storedCodes(s).empty()) << "an empty code erases it";
}

TEST(DeviceApi, PickupAndDeletionEraseTheCode) {
  LiveServer s;
  const std::string picked = intake(s, {{"unlockCode", kCode}})["id"];
  const std::string deleted = intake(s, {{"unlockCode", "4444"}})["id"];
  // Left untouched, to show that the other two codes are erased by repair and not by emptying the
  // table.
  const std::string kept = intake(s, {{"unlockCode", "5555"}})["id"];
  for (const char* status : {"IN_PROGRESS", "COMPLETED"})
    ASSERT_EQ(act(s, "POST", picked, "status", {{"status", status}}).status, 200);
  EXPECT_EQ(storedCodes(s).count(picked), 1u) << "completed is not handed back";
  Json v = act(s, "POST", picked, "status", {{"status", "PICKED_UP"}}).json();
  EXPECT_EQ(v["status"], "PICKED_UP");
  ASSERT_EQ(act(s, "DELETE", deleted, "").status, 200);
  EXPECT_EQ(storedCodes(s), (std::map<std::string, std::string>{{kept, "5555"}}));
  EXPECT_FALSE(act(s, "GET", picked, "").json().contains("unlockCode"));
  EXPECT_FALSE(act(s, "GET", deleted, "").json().contains("unlockCode"));

  // Neither a repair that was picked up nor a deleted one accepts a new code, while an empty code
  // still succeeds because it stores nothing.
  for (const std::string& id : {picked, deleted}) {
    Reply r = patch(s, id, {{"unlockCode", "9999"}});
    EXPECT_EQ(r.json(), (Json{{"message", "UNLOCK_CODE_NOT_KEPT"}, {"statusCode", 400}})) << id;
    EXPECT_EQ(patch(s, id, {{"unlockCode", ""}}).status, 200) << "erasing asks nothing";
  }
  // Back from the counter by mistake: the code stays gone.
  ASSERT_EQ(act(s, "POST", picked, "status", {{"status", "COMPLETED"}}).status, 200);
  EXPECT_FALSE(act(s, "GET", picked, "").json().contains("unlockCode"));
  // The remaining code is that of the repair nobody touched.
  EXPECT_EQ(storedCodes(s).size(), 1u);
}

TEST(DeviceApi, SearchFindsTheImeiAndItsLastDigits) {
  LiveServer s;
  const std::string a = intake(s, {{"imei", "35-209900-176148-1"}, {"customerPhone", "0551000000"}})["reference"];
  const std::string b = intake(s, {{"imei", "SN-X7K2-4471"}})["reference"];
  intake(s, {{"imei", "490154203237518"}});
  // Gives the references a search finds, sorted so that the cases do not depend on the order of
  // the list.
  auto refs = [&](const std::string& q) {
    std::vector<std::string> out;
    // The reply needs a variable of its own: looping straight over list(...)["items"] would refer
    // into a temporary that, before C++23, is destroyed ahead of the first pass.
    const Json found = list(s, "q=" + q);
    for (auto& item : found["items"]) out.push_back(item["reference"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    const char* q;
    std::vector<std::string> want;
  };
  // Without its dashes the first IMEI is 352099001761481, which ends in 1761481 and, once the
  // space is dropped from the query, in 1481. The serial SN-X7K2-4471 has the digits 724471, so
  // 4471 finds it. 7518 ends the IMEI of the third intake, hence TR-0003.
  const Case cases[] = {
      {"1761481", {a}},            // the end of the digits, across the dashes
      {"148%201", {a}},            // with a space
      {"x7k2", {b}},               // as text, any case
      {"4471", {b}},               // the end of a serial's digits
      {"209900-1761", {a}},        // as text, inside
      {"7518", {"TR-0003"}},
  };
  for (const Case& c : cases) EXPECT_EQ(refs(c.q), c.want) << c.q;
  EXPECT_EQ(refs("1481x"), std::vector<std::string>{}) << "not digits only: only the text, which has no such run";
}

TEST(DeviceApi, WarrantyFromThePickupInTheView) {
  LiveServer s;
  // The shop's 30 days apply to the first repair, which names no warranty; the second overrides
  // them with 0.
  ASSERT_EQ(s.call("PATCH", "/api/store/profile", R"({"warrantyDays":30})").status, 200);
  const std::string shops = intake(s)["id"];
  const std::string own = intake(s, {{"warrantyDays", 0}})["id"];
  for (const std::string& id : {shops, own})
    ASSERT_EQ(act(s, "POST", id, "status", {{"status", "PICKED_UP"}}).status, 200);
  Json v = act(s, "GET", shops, "").json();
  // The pickup is the last status change, so the newest history entry gives the moment the
  // warranty starts.
  const auto picked = parseISO(v["history"].back()["createdAt"].get<std::string>());
  ASSERT_TRUE(picked);
  // The expected day goes through the same local-day conversion as the views, because the local
  // date can differ from the one in the stored time.
  const std::string want = views::localDateKey(*picked + std::chrono::days{30});
  EXPECT_EQ(v["warrantyUntil"], want);
  EXPECT_EQ(v["underWarranty"], true);
  EXPECT_FALSE(v.contains("warrantyDays")) << "follows the shop's";
  Json none = act(s, "GET", own, "").json();
  EXPECT_FALSE(none.contains("warrantyUntil")) << "its own 0 days: no warranty";
  EXPECT_FALSE(none.contains("underWarranty"));
  // The list items are views too.
  const Json pickedUp = list(s, "filter=picked_up");
  ASSERT_EQ(pickedUp["items"].size(), 2u);
  // Of the two picked-up repairs, the member must be present on the one that follows the shop's
  // warranty and absent on the other.
  for (auto& item : pickedUp["items"])
    EXPECT_EQ(item.contains("underWarranty"), item["id"] == shops) << item["id"];
}

TEST(DeviceApi, TheShopsWarrantyInTheProfile) {
  LiveServer s;
  EXPECT_EQ(s.call("GET", "/api/store/profile").json()["warrantyDays"], 0);
  struct Case {
    const char* body;
    int status;
    int days;
  };
  // The cases run in order against one server, and days is the value expected after each, so a row
  // depends on those before it. The 30 set first must survive five bodies that omit it, give it a
  // wrong type or are refused. Null leaves the shop's value alone, whereas in an edit of a repair
  // it clears the repair's own.
  const Case cases[] = {
      {R"({"warrantyDays":30})", 200, 30},
      {R"({"storeName":"Atelier"})", 200, 30},  // a form without it keeps it
      {R"({"warrantyDays":null})", 200, 30},
      {R"({"warrantyDays":"90"})", 200, 30},
      {R"({"warrantyDays":366,"storeName":"Autre"})", 400, 30},
      {R"({"warrantyDays":-3})", 400, 30},
      {R"({"WARRANTYDAYS":365})", 200, 365},
      {R"({"warrantyDays":0})", 200, 0},
  };
  for (const Case& c : cases) {
    Reply r = s.call("PATCH", "/api/store/profile", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    if (c.status == 400) {
      EXPECT_EQ(r.json()["message"], "INVALID_WARRANTY") << c.body;
    }
    EXPECT_EQ(s.call("GET", "/api/store/profile").json()["warrantyDays"], c.days) << c.body;
  }
  // The refused body with 366 days also carried the name "Autre", which must not have been stored.
  EXPECT_EQ(s.call("GET", "/api/store/profile").json()["name"], "Atelier") << "a refused body changes nothing";
}

TEST(DeviceApi, ARestoreKeepsCodesOnlyForRepairsStillOpen) {
  LiveServer s;
  const std::string open = intake(s, {{"unlockCode", "1111"}})["id"];
  const std::string handed = intake(s, {{"unlockCode", "2222"}})["id"];
  const std::string gone = intake(s, {{"unlockCode", "3333"}})["id"];
  // Holds two of the three repairs; the third is left out, so the restore removes it and its code
  // must go too.
  std::vector<domain::Repair> archive;
  for (const std::string& id : {open, handed}) {
    // Held ends with each pass, so this test holds no lock when ReplaceContents is given the
    // store.
    store::Store::Held held = s.store().lock();
    archive.push_back(*domain::get(held, id));
  }
  // Index 1 is the second id of the loop above. In the store this repair is still open, so it is
  // the restored status that decides whether its code stays.
  archive[1].Status = "PICKED_UP";  // in the archive, already handed back
  ASSERT_TRUE(domain::ReplaceContents(s.store(), domain::Settings{}, archive));
  EXPECT_EQ(storedCodes(s), (std::map<std::string, std::string>{{open, "1111"}})) << gone;
}

TEST(DeviceApi, OpeningTheStoreDropsCodesOfRepairsHandedBackMeanwhile) {
  testing::TempDir dir;
  const std::string path = dir.file("norvane.db");
  std::string open, handed;
  {
    // The inner block makes sure this store is closed before the same path is opened again below.
    auto st = testing::openStore(path);
    ASSERT_TRUE(st);
    domain::CreateRepairInput in;
    in.DeviceModel = "A52";
    in.Issue = "x";
    in.TechnicianName = "Karim";
    in.UnlockCode = "1111";
    open = domain::CreateRepair(*st, in)->repair.ID;
    in.UnlockCode = "2222";
    handed = domain::CreateRepair(*st, in)->repair.ID;
    // What a program that knows nothing of the codes would leave: the row
    // picked up, the code still there.
    store::Store::Held held = st->lock();
    // Plain SQL goes around the domain code that would erase a code at pickup. It leaves two codes
    // to drop: one of a repair picked up, one whose repair does not exist.
    ASSERT_TRUE(store::execScript(held.db(), ("UPDATE repairs SET status='PICKED_UP' WHERE id='" + handed + "';"
                                              "INSERT INTO unlock_codes VALUES('no-such-repair','3333')").c_str()));
  }
  // The second opening does the cleaning; nothing else runs before the table is read.
  auto st = testing::openStore(path);
  ASSERT_TRUE(st);
  store::Store::Held held = st->lock();
  EXPECT_EQ(testing::query(held.db(), "SELECT repair_id, code FROM unlock_codes"),
            (std::vector<std::vector<std::string>>{{open, "1111"}}));
}

}  // namespace
}  // namespace norvane::repairtest
