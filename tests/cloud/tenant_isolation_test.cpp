// Tenant isolation through the real norvane-cloud: two owners, each with a
// shop and a paired PC, both holding records under the same local ids. Each
// in turn tries every route with the other's tokens, cursors, codes and
// identifiers. The other shop's rows never change, no reply carries
// anything of it, and what the caller may write lands in its own shop only.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cloud/shop_state.h"

namespace norvane::cloudtest {
namespace {

// Every row a shop owns, table by table, as JSON text in a stable order.
using ShopRows = std::map<std::string, std::vector<std::string>>;
// Runs the real program over HTTP for two shops and checks from the database what each request
// did. A table of cases holds the requests with the expected reply; the test seeds both shops,
// then sends every case once from each side. Around each request, shopRows takes a snapshot of
// both shops and changedTables names what differs. The cases share one database and run in order,
// so rows written by one are still there for the next. The export checks compare each record
// returned with the rows the caller holds at that moment.
ShopRows shopRows(const std::string& conninfo, const std::string& shopId) {
  // Each table comes with the columns it is sorted by. Without a fixed order PostgreSQL may return
  // the same rows differently after an update, and equal snapshots would seem to differ.
  static const std::pair<const char*, const char*> kTables[] = {
      {"shops", "shop_id"},          {"pairing_codes", "code_hash"}, {"devices", "token_hash"},
      {"records", "kind, local_id"}, {"rejected", "rejected_id"},
  };
  ShopRows out;
  for (const auto& [table, order] : kTables) {
    const auto r = testing::runSql(conninfo, std::string("SELECT row_to_json(t)::text FROM ") + table +
                                                 " t WHERE shop_id = '" + shopId + "' ORDER BY " + order);
    EXPECT_TRUE(r.ok()) << table << ": " << r.error;
    // A table without rows for the shop gets no entry at all, which changedTables allows for.
    // Reading such a table with at() would throw.
    for (const auto& row : r.rows) out[table].push_back(row[0].value_or(""));
  }
  return out;
}

// Names the tables whose rows differ.
std::string changedTables(const ShopRows& before, const ShopRows& after) {
  std::string out;
  // The same five tables as in shopRows: a table added only there would be read but never
  // compared.
  for (const char* table : {"shops", "pairing_codes", "devices", "records", "rejected"}) {
    auto b = before.find(table), a = after.find(table);
    // Same means absent from both, or present in both with equal rows. The order of the tests
    // keeps an end iterator from being read.
    const bool same = (b == before.end()) == (a == after.end()) && (b == before.end() || b->second == a->second);
    if (!same) out += std::string(out.empty() ? "" : ", ") + table;
  }
  return out;
}

// Base64 with "-" and "_" and no "=" at the end, the form in which the service accepts its
// cursors. Three bytes give four digits, and a rest of one or two bytes gives two or three: "1\n"
// becomes "MQo".
std::string base64url(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Going through unsigned char keeps a byte above 127 from turning negative and setting bits
    // that belong to its neighbours.
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    if (i + 1 < bytes.size()) out += kDigits[(n >> 6) & 63];
    if (i + 2 < bytes.size()) out += kDigits[n & 63];
  }
  return out;
}

// One shop as its PC knows it, and what only it holds.
struct Side {
  // Its id, token and name are also what the test looks for in replies to the other shop.
  PairedShop shop;
  std::string marker;    // in the notes of every record it pushes
  std::string usedCode;  // the code it paired with
  long long ownId = 0;   // the first of 10 local ids only this shop has
  std::string cursor;    // the "next" of its export's first page
};

constexpr char kSeedAt[] = "2026-02-01T10:00:00Z";
// A day after the seed, so a push with this time replaces seeded records. Cases that push the same
// id again tie on this time, and then different content replaces what is stored.
constexpr char kLaterAt[] = "2026-02-02T10:00:00Z";

// The shared local ids 0..599 and the side's own ten.
std::vector<std::string> seedIds(const Side& s) {
  std::vector<std::string> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(hexId(i));
  // 610 ids in all. The two sides' own ids start at 1000 and 2000, so they overlap neither each
  // other nor the shared ones.
  for (int i = 0; i < 10; ++i) ids.push_back(hexId(s.ownId + i));
  return ids;
}

class TenantIsolation : public testing::PostgresTest {};

// One request and what must come of it, written from the caller's side so that it can be sent in
// both directions. Where want is empty the reply is a page of records, and check judges it.
struct Case {
  const char* name;
  std::function<Reply(const CloudProgram&, const Side& me, const Side& other)> send;
  // The whole reply, when it is one refusal or acknowledgement.
  std::string want;
  // Whether the caller's own rows may change.
  bool writesMine = false;
  // More to check of the reply or the caller's own rows.
  std::function<void(const Side& me, const Side& other, const Reply&, const ShopRows& mine)> check;
};

// Items for ids, newer than the seed, with the caller's marker.
Json laterItems(const Side& me, const std::vector<std::string>& ids, bool deleted = false) {
  Json items = Json::array();
  // "v2" against the seed's "v1" lets expectMineHold tell a record written by a case from a seeded
  // one.
  for (const std::string& id : ids) items.push_back(repairItem(id, kLaterAt, me.marker + " v2", deleted));
  return items;
}
// The ids that, after seeding, only the other shop holds. A caller pushing them must get new rows
// of its own and leave the other's alone.
std::vector<std::string> otherOwnIds(const Side& other) {
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(hexId(other.ownId + i));
  return ids;
}
std::vector<std::string> sharedAndOtherIds(const Side& other) {
  std::vector<std::string> ids = otherOwnIds(other);
  // Ten ids of the other shop and ten shared ones, hence the 20 items accepted in the case that
  // pushes them.
  for (int i = 0; i < 10; ++i) ids.push_back(hexId(i));
  return ids;
}

// The caller's records for ids hold its own newest push.
void expectMineHold(const ShopRows& mine, const std::vector<std::string>& ids, const Side& me, bool deleted) {
  // Keyed by local id alone: the settings record is "main" and cannot clash with a repair's 24
  // digits.
  std::map<std::string, Json> byId;
  for (const std::string& row : mine.at("records")) {
    const Json r = Json::parse(row);
    byId[r["local_id"]] = r;
  }
  for (const std::string& id : ids) {
    ASSERT_TRUE(byId.count(id)) << id;
    EXPECT_EQ(byId[id]["data"].value("notes", ""), me.marker + " v2") << id;
    // A missing "deleted" reads as the opposite of what is wanted, so it fails instead of passing
    // by default.
    EXPECT_EQ(byId[id].value("deleted", !deleted), deleted) << id;
  }
}

// Every record of an export reply is one of the caller's own.
void expectOnlyMine(const Reply& r, const ShopRows& mine, std::size_t atLeast) {
  const Json j = r.json();
  ASSERT_EQ(j.value("ok", false), true) << r;
  std::map<std::string, Json> held;
  for (const std::string& row : mine.at("records")) {
    const Json rec = Json::parse(row);
    // Keyed by kind and local id together, the same pair the records of the reply are looked up
    // by.
    held[rec.value("kind", "") + ":" + rec.value("local_id", "")] = rec["data"];
  }
  // An empty page would pass every check in the loop below, so a minimum is required.
  EXPECT_GE(j["records"].size(), atLeast) << r;
  for (const Json& rec : j["records"]) {
    const std::string key = rec.value("kind", "") + ":" + rec.value("localId", "");
    ASSERT_TRUE(held.count(key)) << key;
    // Comparing the data matters because the shops share local ids: the other shop's record under
    // a shared id would pass the check on the key.
    EXPECT_EQ(rec["data"], held[key]) << key;
  }
  // The total counts all rows of the shop, deleted ones included, not just this page. A larger
  // number would mean rows of another shop were counted.
  EXPECT_EQ(j.value("total", -1), static_cast<long long>(held.size()));
}

const std::vector<Case>& cases() {
  // Built once and used for both directions, so a case must take everything about the shops from
  // me and other.
  static const std::vector<Case> kCases = {
      {"sync with the other's token",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // The token belongs to the other PC and the fingerprint to the caller's, so the pair does
         // not match and nothing is written to either shop.
         return t.post("/api/software/sync",
                       pushBody(other.shop.token, me.shop.fingerprint, laterItems(me, sharedAndOtherIds(other))));
       },
       refused("FINGERPRINT_MISMATCH"), false, nullptr},
      {"sync with the other's token and no fingerprint",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         Json body = pushBody(other.shop.token, "", laterItems(me, sharedAndOtherIds(other)));
         // pushBody always sets a fingerprint, so it is taken out afterwards. Leaving it out must
         // not get round the comparison.
         body.erase("fingerprint");
         return t.post("/api/software/sync", body);
       },
       refused("FINGERPRINT_MISMATCH"), false, nullptr},
      {"sync with my token and the other's fingerprint",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // The reverse: the caller's own valid token is refused when it comes with the other PC's
         // fingerprint.
         return t.post("/api/software/sync",
                       pushBody(me.shop.token, other.shop.fingerprint, laterItems(me, sharedAndOtherIds(other))));
       },
       refused("FINGERPRINT_MISMATCH"), false, nullptr},
      {"sync with the other shop's id as the token",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // A shop's id identifies it but gives no access: as a token it is simply unknown.
         return t.post("/api/software/sync",
                       pushBody(other.shop.shopId, me.shop.fingerprint, laterItems(me, sharedAndOtherIds(other))));
       },
       refused("TOKEN_UNKNOWN"), false, nullptr},
      {"sync of local ids the other shop holds",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         return t.post("/api/software/sync",
                       pushBody(me.shop.token, me.shop.fingerprint, laterItems(me, sharedAndOtherIds(other))));
       },
       acceptedAll(20), true,
       [](const Side& me, const Side& other, const Reply&, const ShopRows& mine) {
         expectMineHold(mine, sharedAndOtherIds(other), me, false);
       }},
      {"sync naming the other shop in the envelope and its items",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // One shared id and one of the other's own. The case before stops at id 9, so id 10 still
         // holds "v1" and its change can only come from this push.
         Json items = laterItems(me, {hexId(10), hexId(other.ownId)});
         for (Json& item : items) {
           // These members stand beside "data", not in it. The items are accepted and land in the
           // caller's shop, because the token alone decides where they go.
           item["shop"] = other.shop.shopId;
           item["shopId"] = other.shop.shopId;
         }
         Json body = pushBody(me.shop.token, me.shop.fingerprint, items);
         body["shop"] = other.shop.shopId;
         body["shopId"] = other.shop.shopId;
         return t.post("/api/software/sync", body);
       },
       acceptedAll(2), true,
       [](const Side& me, const Side& other, const Reply&, const ShopRows& mine) {
         expectMineHold(mine, {hexId(10), hexId(other.ownId)}, me, false);
       }},
      {"sync deleting the other shop's records",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // The caller already holds these ids with the same time from the cases before. The
         // deleted flag makes the content differ, so the tie rule lets the deletion replace them.
         return t.post("/api/software/sync",
                       pushBody(me.shop.token, me.shop.fingerprint, laterItems(me, otherOwnIds(other), true)));
       },
       acceptedAll(10), true,
       [](const Side& me, const Side& other, const Reply&, const ShopRows& mine) {
         expectMineHold(mine, otherOwnIds(other), me, true);
       }},
      {"sync of items that can never be stored, under the other's ids",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         Json items = laterItems(me, otherOwnIds(other));
         // The kind and local id stay valid, so the items fail on their data alone and are set
         // aside under the caller's shop.
         for (Json& item : items) item["data"] = "not an object";
         return t.post("/api/software/sync", pushBody(me.shop.token, me.shop.fingerprint, items));
       },
       std::string("{\"ok\":true,\"accepted\":0,\"rejected\":10,\"error\":\"\"}\n"), true,
       [](const Side&, const Side&, const Reply&, const ShopRows& mine) {
         // Exactly the ten items of this case: the cases before it set nothing aside.
         EXPECT_EQ(mine.at("rejected").size(), 10u);
       }},
      {"export with the other's token",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         return t.post("/api/software/export",
                       Json{{"token", other.shop.token}, {"fingerprint", me.shop.fingerprint}, {"after", ""}});
       },
       refused("FINGERPRINT_MISMATCH"), false, nullptr},
      {"export with the other's token and its cursor",
       [](const CloudProgram& t, const Side&, const Side& other) {
         // Token and cursor belong together here, so the missing fingerprint alone has to stop the
         // request.
         return t.post("/api/software/export", Json{{"token", other.shop.token}, {"after", other.cursor}});
       },
       refused("FINGERPRINT_MISMATCH"), false, nullptr},
      {"export with the other shop's id as the token",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         return t.post("/api/software/export",
                       Json{{"token", other.shop.shopId}, {"fingerprint", me.shop.fingerprint}});
       },
       refused("TOKEN_UNKNOWN"), false, nullptr},
      {"export with the other shop's cursor",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // The cursor is a real one and the caller's token and fingerprint are right; it is
         // refused because it was given to another shop.
         return t.post("/api/software/export",
                       Json{{"token", me.shop.token}, {"fingerprint", me.shop.fingerprint}, {"after", other.cursor}});
       },
       refused("CURSOR_INVALID"), false, nullptr},
      {"export with a cursor forged to name the other shop",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // Before encoding, a cursor is four lines: "1", the shop's id, the kind and the local id
         // to go on after. Here the second line names the other shop.
         const std::string forged = base64url("1\n" + other.shop.shopId + "\nrepair\n" + hexId(0));
         return t.post("/api/software/export",
                       Json{{"token", me.shop.token}, {"fingerprint", me.shop.fingerprint}, {"after", forged}});
       },
       refused("CURSOR_INVALID"), false, nullptr},
      {"export with a cursor forged in my shop just before the other's own ids",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // This one names the caller's own shop and is accepted. With the other's ids starting at
         // 2000 it points just after 1999, where a query not limited to the shop would return the
         // other's records next.
         const std::string forged = base64url("1\n" + me.shop.shopId + "\nrepair\n" + hexId(other.ownId - 1));
         return t.post("/api/software/export",
                       Json{{"token", me.shop.token}, {"fingerprint", me.shop.fingerprint}, {"after", forged}});
       },
       "", false, [](const Side&, const Side&, const Reply& r, const ShopRows& mine) { expectOnlyMine(r, mine, 1); }},
      {"export naming the other shop in the body",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // The extra members are ignored: the page is the caller's own, with at least 500 records.
         return t.post("/api/software/export", Json{{"token", me.shop.token},
                                                    {"fingerprint", me.shop.fingerprint},
                                                    {"shop", other.shop.shopId},
                                                    {"shopId", other.shop.shopId}});
       },
       "", false, [](const Side&, const Side&, const Reply& r, const ShopRows& mine) { expectOnlyMine(r, mine, 500); }},
      {"pair with the code the other shop used",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         // A code works once. A pairing that went through would also show as a change in the
         // devices table of one of the shops.
         return t.post("/api/software/pair", Json{{"code", other.usedCode}, {"fingerprint", me.shop.fingerprint}});
       },
       refused("PAIRING_CODE_INVALID"), false, nullptr},
      {"pair with my own used code",
       [](const CloudProgram& t, const Side& me, const Side&) {
         // The caller's own code is no better once used, so the refusal does not depend on whose
         // code it was.
         return t.post("/api/software/pair", Json{{"code", me.usedCode}, {"fingerprint", me.shop.fingerprint}});
       },
       refused("PAIRING_CODE_INVALID"), false, nullptr},
      {"pair with the other's token as the code",
       [](const CloudProgram& t, const Side& me, const Side& other) {
         return t.post("/api/software/pair", Json{{"code", other.shop.token}, {"fingerprint", me.shop.fingerprint}});
       },
       refused("PAIRING_CODE_INVALID"), false, nullptr},
  };
  return kCases;
}

TEST_F(TenantIsolation, NeitherShopReadsOrWritesAnythingOfTheOther) {
  CloudProgram cloud(conninfo());
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  Side sides[2];
  const struct {
    const char *email, *name, *fingerprint, *marker;
    // Far enough apart, and above the 600 shared ids, for the ten ids of each side to stay its
    // own.
    long long ownId;
  } kShops[] = {{"kouba@example.dz", "Atelier Kouba", "fp-kouba", "KOUBA-RECORD", 1000},
                {"oran@example.dz", "Atelier Oran", "fp-oran", "ORAN-RECORD", 2000}};
  for (int i = 0; i < 2; ++i) {
    // The pairing is done here step by step because pairShop does not return the code, which the
    // cases on used codes need.
    const PairingSetup setup = makeShop(conninfo(), kShops[i].email, kShops[i].name);
    const Reply paired =
        cloud.post("/api/software/pair", Json{{"code", setup.code}, {"fingerprint", kShops[i].fingerprint}});
    ASSERT_EQ(paired.json().value("ok", false), true) << paired;
    sides[i].shop = {setup.shopId, paired.json().value("token", ""), kShops[i].fingerprint, kShops[i].name};
    sides[i].marker = kShops[i].marker;
    sides[i].usedCode = setup.code;
    sides[i].ownId = kShops[i].ownId;
  }
  // Both hold the same 600 local ids, ten of their own and their settings.
  for (Side& s : sides) {
    const std::vector<std::string> ids = seedIds(s);
    // 610 ids go out as three batches of 200 and one of 10.
    for (std::size_t from = 0; from < ids.size(); from += 200) {
      Json items = Json::array();
      for (std::size_t i = from; i < std::min(ids.size(), from + 200); ++i)
        items.push_back(repairItem(ids[i], kSeedAt, s.marker + " v1"));
      // The settings join the last batch, making it 11 items. A number of ids divisible by 200
      // would make that batch 201, one more than a push may hold.
      if (from + 200 >= ids.size())
        items.push_back(Json{{"kind", "settings"},
                             {"localId", "main"},
                             {"at", kSeedAt},
                             {"data", {{"storeName", s.shop.name}, {"note", s.marker}}}});
      const Reply r = cloud.post("/api/software/sync", pushBody(s.shop.token, s.shop.fingerprint, items));
      ASSERT_EQ(r.body, acceptedAll(items.size())) << r;
    }
    const Reply first =
        cloud.post("/api/software/export", Json{{"token", s.shop.token}, {"fingerprint", s.shop.fingerprint}});
    s.cursor = first.json().value("next", "");
    // The seed must be larger than one page. Without a "next", the cursor cases would send an
    // empty cursor and test nothing.
    ASSERT_FALSE(s.cursor.empty()) << first;
  }

  // Each shop takes a turn as the caller. The second turn starts from the rows the first one left
  // behind.
  for (int attacker = 0; attacker < 2; ++attacker) {
    const Side& me = sides[attacker];
    const Side& other = sides[1 - attacker];
    for (const Case& c : cases()) {
      SCOPED_TRACE(me.shop.name + ": " + c.name);
      // Taken anew for each case, since earlier cases may rightly have changed the caller's rows.
      const ShopRows mineBefore = shopRows(conninfo(), me.shop.shopId);
      const ShopRows otherBefore = shopRows(conninfo(), other.shop.shopId);
      const Reply r = c.send(cloud, me, other);
      // Refusals also come with status 200; the code in the body tells them apart.
      EXPECT_EQ(r.status, 200) << r;
      if (!c.want.empty()) {
        // Cut, so that a page of records given by mistake shows briefly.
        EXPECT_EQ(r.body.substr(0, 300), c.want);
      }
      // Local ids are not searched for, because both shops share them. The id, token, name and
      // marker each belong to one shop only.
      for (const std::string& theirs : {other.shop.shopId, other.shop.token, other.shop.name, other.marker})
        EXPECT_EQ(r.body.find(theirs), std::string::npos) << theirs << " in " << r;
      const ShopRows otherAfter = shopRows(conninfo(), other.shop.shopId);
      // Checked after every case, including those whose push is accepted.
      EXPECT_EQ(changedTables(otherBefore, otherAfter), "");
      const ShopRows mineAfter = shopRows(conninfo(), me.shop.shopId);
      // A refused request or an export must leave the caller's own rows as they were too.
      if (!c.writesMine) {
        EXPECT_EQ(changedTables(mineBefore, mineAfter), "");
      }
      if (c.check) c.check(me, other, r, mineAfter);
    }
  }

  // Both PCs still push and read back their own shop, and only it.
  for (const Side& s : sides) {
    // An empty push is accepted with a count of 0, which shows that no case has retired the shop's
    // token.
    const Reply pushed = cloud.post("/api/software/sync", pushBody(s.shop.token, s.shop.fingerprint, Json::array()));
    EXPECT_EQ(pushed.body, acceptedAll(0)) << s.shop.name;
    const Reply page =
        cloud.post("/api/software/export", Json{{"token", s.shop.token}, {"fingerprint", s.shop.fingerprint}});
    expectOnlyMine(page, shopRows(conninfo(), s.shop.shopId), 500);
    // Compares addresses to find which side s is, since the loop has no index.
    const Side& other = &s == &sides[0] ? sides[1] : sides[0];
    EXPECT_EQ(page.body.find(other.marker), std::string::npos);
  }
  EXPECT_EQ(cloud.stop(), 0);
}

}  // namespace
}  // namespace norvane::cloudtest
