// The export for a new PC: every record of the token's shop (deleted ones
// and the settings included), newest versions, 500 a page in a stable
// order, with cursors that are positions in their own shop only.
#include <sodium.h>

#include <set>

#include "cloud/push_fixture.h"

namespace norvane::cloud::testing {
namespace {

// Calls the service object directly, without HTTP: pushRepairs() fills a shop through Sync, and
// page() reads it back through Export. Two shops are paired for each test, so that records of one
// appearing in the other's export would be seen.
class CloudExport : public CloudService {
 protected:
  void SetUp() override {
    CloudService::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // pairing below would go on with a service that may not be ready.
    if (HasFatalFailure()) return;
    pc = pairDevice(makeShop("owner@example.com", "Atelier Centre"), std::string(64, 'a'));
    other = pairDevice(makeShop("other@example.com", "Annexe"), std::string(64, 'b'));
  }
  // Sends "after" even when it is empty, which asks for the first page. Leaving the field out is
  // tried separately in the test of refused requests.
  static std::string exportBody(const Paired& p, const std::string& after = "") {
    json::Object o;
    o["token"] = p.token;
    o["fingerprint"] = p.fingerprint;
    o["after"] = after;
    return json::dump(o);
  }
  // For exports expected to be answered. Status 200 is not yet success, since refusals come with
  // 200 too; a caller that cares looks at "ok" or at the records.
  json::Value page(const Paired& p, const std::string& after = "") {
    const Answer a = service->Export(exportBody(p, after), "192.0.2.10");
    EXPECT_EQ(a.status, 200) << a.body.substr(0, 200);
    return bodyOf(a);
  }
  // Pushes n repairs of p, ids from first, in batches of 200.
  void pushRepairs(const Paired& p, int first, int n, const std::string& notes = "") {
    std::vector<json::Object> batch;
    for (int i = first; i < first + n; ++i) {
      domain::Repair r = repair(localId(i), "2026-03-01T08:00:00Z", notes);
      // Every tenth id is a deleted repair: 10, 20, 30 and so on.
      r.Deleted = i % 10 == 0;
      batch.push_back(repairItem(r));
      // Sends at 200 items, and at the last one whatever the size: 1203 repairs go as six batches
      // of 200 and one of 3. With n at 0 nothing is sent.
      if (batch.size() == 200 || i == first + n - 1) {
        // Each batch must be accepted whole. A failure here returns from this helper only, so the
        // calling test goes on with fewer records.
        ASSERT_EQ(service->Sync(envelope(p, batch), "192.0.2.10").body, acknowledged(batch.size(), 0));
        batch.clear();
      }
    }
  }

  // pc is the shop under test, other the neighbour whose records must not show.
  Paired pc, other;
};

TEST_F(CloudExport, GivesEveryRecordOfTheShop500APageInOrder) {
  pushRepairs(pc, 1, 1203, "mine");
  // The 1204th record, of another kind than the repairs.
  ASSERT_EQ(service->Sync(envelope(pc, {settingsItem("Atelier Centre", "2026-03-01T08:01:00.250Z")}), "192.0.2.10").body,
            acknowledged(1, 0));
  pushRepairs(other, 1, 30, "theirs");

  std::vector<json::Value> records;
  std::vector<std::size_t> sizes;
  std::string after;
  // Ends at the empty cursor. The limit of ten pages keeps a cursor that never runs out from
  // looping for ever.
  for (int pages = 0; pages < 10; ++pages) {
    const json::Value v = page(pc, after);
    ASSERT_TRUE(v.value("ok", false));
    // The total is that of the whole shop, the same on every page, and leaves out the neighbour's
    // 30.
    EXPECT_EQ(v["total"], 1204);
    sizes.push_back(v["records"].size());
    for (const auto& r : v["records"]) records.push_back(r);
    after = v["next"].get<std::string>();
    if (after.empty()) break;
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 204}));
  ASSERT_EQ(records.size(), 1204u);
  for (std::size_t i = 0; i + 1 < 1203; ++i) {
    ASSERT_EQ(records[i]["kind"], "repair");
    // Records count from 0 and ids from 1: records[9] is localId(10), the first deleted one. The
    // order holds across the page borders, at 500 and 1000.
    ASSERT_EQ(records[i]["localId"], localId(static_cast<int>(i) + 1)) << i;
    ASSERT_EQ(records[i]["data"]["notes"], "mine") << i;
    ASSERT_EQ(records[i]["deleted"], (i + 1) % 10 == 0) << i;
    ASSERT_EQ(records[i]["at"], "2026-03-01T08:00:00Z") << i;
  }
  // The settings come after all the repairs, although they were pushed in a batch of their own.
  const json::Value& settings = records.back();
  EXPECT_EQ(settings["kind"], "settings");
  EXPECT_EQ(settings["localId"], "main");
  EXPECT_EQ(settings["data"]["storeName"], "Atelier Centre");
  // A time with a fraction comes back with six digits, .250Z as .250000Z, while the whole seconds
  // above come back without any.
  EXPECT_EQ(settings["at"], "2026-03-01T08:01:00.250000Z");
  EXPECT_EQ(settings["deleted"], false);
}

TEST_F(CloudExport, GivesBackWhatTheDesktopRestores) {
  // The notes hold markup and an ampersand on purpose, for the check on the raw answer below.
  domain::Repair r = repair(localId(1), "2026-03-01T08:00:00Z", "<b>fragile</b> & cher");
  r.Condition = {"SCREEN_CRACKED"};
  r.WarrantyDays = 30;
  ASSERT_EQ(service->Sync(envelope(pc, {repairItem(r)}), "192.0.2.10").body, acknowledged(1, 0));
  // A newer version replaces it; the export gives the newest.
  r.Notes = "<b>réparé</b> & rendu";
  r.Status = "COMPLETED";
  r.UpdatedAt = "2026-03-01T08:30:00Z";
  ASSERT_EQ(service->Sync(envelope(pc, {repairItem(r)}), "192.0.2.10").body, acknowledged(1, 0));
  const Answer a = service->Export(exportBody(pc), "192.0.2.10");
  // These characters must not stand as themselves anywhere in the answer, yet the parsed notes
  // below must equal the originals, so they travel escaped.
  EXPECT_EQ(a.body.find_first_of("<>&"), std::string::npos) << a.body;
  const json::Value v = bodyOf(a);
  ASSERT_EQ(v["records"].size(), 1u);
  const domain::Repair back = domain::repairFromValue(v["records"][0]["data"]);
  // Compared as whole JSON texts, so a field lost or changed on the way shows without being named
  // here.
  EXPECT_EQ(json::dump(domain::repairToJson(back)), json::dump(domain::repairToJson(r)));
  EXPECT_EQ(v["records"][0]["at"], "2026-03-01T08:30:00Z");
  EXPECT_EQ(a.body.back(), '\n');
}

TEST_F(CloudExport, AnEmptyShopHasNoPageAfterTheFirst) {
  // The neighbour has records, so the empty answer comes from the shop and not from an empty
  // database.
  pushRepairs(other, 1, 5);
  const json::Value v = page(pc);
  EXPECT_EQ(json::dump(v), "{\"ok\":true,\"records\":[],\"next\":\"\",\"total\":0}");
}

TEST_F(CloudExport, ACursorIsAPositionInItsOwnShopOnly) {
  // 600 is more than one page, so each shop's first page ends with a real cursor and leaves 100
  // records.
  pushRepairs(pc, 1, 600, "mine");
  pushRepairs(other, 1, 600, "theirs");
  const std::string mine = page(pc)["next"].get<std::string>();
  const std::string theirs = page(other)["next"].get<std::string>();
  ASSERT_FALSE(mine.empty());
  ASSERT_FALSE(theirs.empty());
  ASSERT_NE(mine, theirs);

  // Builds a cursor by hand as URL-safe base64 of four lines: a leading number, the shop, the kind
  // and the local id.
  auto encoded = [](const std::string& raw) {
    // The length libsodium gives includes the closing zero byte, which pop_back() removes: 3 raw
    // bytes need 5 places and leave 4 characters.
    std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.pop_back();
    return out;
  };
  // One fault each: the neighbour's real cursor, texts that are no position, a real cursor
  // lengthened or cut, then handmade ones with another shop, another leading number, another kind,
  // an empty id or no id line, and an overlong one. All get the same answer, which does not say
  // what was wrong.
  const std::string made[] = {
      theirs,
      "not a cursor",
      "AAAA",
      mine + "A",
      mine.substr(0, mine.size() - 2),
      encoded("1\n" + other.shop + "\nrepair\n" + localId(1)),
      encoded("2\n" + pc.shop + "\nrepair\n" + localId(1)),
      encoded("1\n" + pc.shop + "\ncustomer\n" + localId(1)),
      encoded("1\n" + pc.shop + "\nrepair\n"),
      encoded("1\n" + pc.shop + "\nrepair"),
      std::string(600, 'A'),
  };
  for (const auto& cursor : made) {
    const Answer a = service->Export(exportBody(pc, cursor), "192.0.2.10");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "{\"ok\":false,\"error\":\"CURSOR_INVALID\"}\n") << cursor;
  }
  json::Object numeric = json::parseWhole(exportBody(pc)).value();
  // A number is refused as a cursor; it is not taken as an offset.
  numeric["after"] = 500;
  EXPECT_EQ(errorOf(service->Export(json::dump(numeric), "192.0.2.10")), "CURSOR_INVALID");
  // A position made by hand in one's own shop is only that: a position.
  const json::Value tail = page(pc, encoded("1\n" + pc.shop + "\nrepair\n" + localId(598)));
  // The position itself is left out: after 598 come 599 and 600.
  ASSERT_EQ(tail["records"].size(), 2u);
  EXPECT_EQ(tail["records"][0]["localId"], localId(599));
  // And the real cursor gives the rest of one's own shop.
  const json::Value rest = page(pc, mine);
  // 600 records less the 500 of the first page, and no cursor after them.
  ASSERT_EQ(rest["records"].size(), 100u);
  for (const auto& r : rest["records"]) EXPECT_EQ(r["data"]["notes"], "mine");
  EXPECT_EQ(rest["next"], "");
}

// Another shop's token, fingerprint, cursor or records never reach this
// shop's, and this shop's are never given to another.
TEST_F(CloudExport, NothingOfAnotherShop) {
  pushRepairs(pc, 1, 3, "mine");
  pushRepairs(other, 1, 3, "theirs");  // the same local ids
  // Local ids are the same in both shops, so only the notes tell whose record was given.
  for (const Paired* p : {&pc, &other}) {
    const json::Value v = page(*p);
    ASSERT_EQ(v["records"].size(), 3u);
    EXPECT_EQ(v["total"], 3);
    for (const auto& r : v["records"]) EXPECT_EQ(r["data"]["notes"], p == &pc ? "mine" : "theirs");
  }
  // A valid token sent with the neighbour's fingerprint opens neither shop.
  Paired mixed = pc;
  mixed.fingerprint = other.fingerprint;
  EXPECT_EQ(errorOf(service->Export(exportBody(mixed), "192.0.2.10")), "FINGERPRINT_MISMATCH");
  // Pairing the shop again ends the old PC's token, while the new one gets the same three records:
  // they belong to the shop, not to the PC.
  const Paired replacement = pairDevice(other.shop, std::string(64, 'c'));
  EXPECT_EQ(errorOf(service->Export(exportBody(other), "192.0.2.10")), "TOKEN_REPLACED");
  EXPECT_EQ(page(replacement)["records"].size(), 3u);
}

TEST_F(CloudExport, RefusesWhatIsNotAnExport) {
  // Starts from a request that would succeed and changes one thing, so the error can only come
  // from that change.
  auto edited = [&](auto&& change) {
    json::Object o = json::parseWhole(exportBody(pc)).value();
    change(o);
    return json::dump(o);
  };
  // A null token counts as missing, while a fingerprint of the wrong type makes the request
  // malformed. A fingerprint that is text but not the paired one is a mismatch.
  const struct {
    std::string body, error;
  } cases[] = {
      {"", "BAD_REQUEST"},
      {"[]", "BAD_REQUEST"},
      {"{\"token\":", "BAD_REQUEST"},
      {edited([](json::Object& o) { o.erase("token"); }), "TOKEN_MISSING"},
      {edited([](json::Object& o) { o["token"] = nullptr; }), "TOKEN_MISSING"},
      {edited([](json::Object& o) { o["fingerprint"] = 1; }), "BAD_REQUEST"},
      {edited([](json::Object& o) { o["token"] = "unknown"; }), "TOKEN_UNKNOWN"},
      {edited([](json::Object& o) { o["fingerprint"] = "other"; }), "FINGERPRINT_MISMATCH"},
  };
  for (const auto& c : cases) {
    const Answer a = service->Export(c.body, "192.0.2.10");
    EXPECT_EQ(a.status, 200) << c.body;
    EXPECT_EQ(errorOf(a), c.error) << c.body;
  }
  // No "after" at all is the first page.
  EXPECT_EQ(bodyOf(service->Export(edited([](json::Object& o) { o.erase("after"); }), "192.0.2.10")).value("ok", false),
            true);
}

TEST_F(CloudExport, UnknownTokensAreLimitedPerAddress) {
  Paired stranger = pc;
  stranger.token = "guessed";
  for (int i = 0; i < kUnknownTokens; ++i)
    EXPECT_EQ(errorOf(service->Export(exportBody(stranger), "203.0.113.9")), "TOKEN_UNKNOWN");
  // Once the limit is reached even a valid token is refused from that address, while the same
  // token passes from another one.
  EXPECT_EQ(service->Export(exportBody(pc), "203.0.113.9").status, 429);
  EXPECT_EQ(service->Export(exportBody(pc), "203.0.113.10").status, 200);
}

TEST_F(CloudExport, ADatabaseOutOfReachAnswers503) {
  ASSERT_TRUE(server().stop());
  const Answer a = service->Export(exportBody(pc), "192.0.2.10");
  // Brought back before the answer is checked, since the last request needs it.
  ASSERT_TRUE(server().start()) << server().error();
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, "{\"ok\":false,\"error\":\"DATABASE_UNAVAILABLE\"}\n");
  // The same service object answers again, without being made anew.
  EXPECT_EQ(service->Export(exportBody(pc), "192.0.2.10").status, 200);
}

}  // namespace
}  // namespace norvane::cloud::testing
