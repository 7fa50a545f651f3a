// GET "repairs/by-reference/{ref}": the scanner's and the header search's
// way to one repair by the reference printed on its ticket.
#include <gtest/gtest.h>

#include <string>

#include "domain/repairs.h"
#include "support/repair_calls.h"

namespace norvane::repairtest {
namespace {

const Json kNotFound = {{"message", "REPAIR_NOT_FOUND"}, {"statusCode", 404}};

Reply byReference(const LiveServer& s, const std::string& ref, const std::string& method = "GET") {
  return s.call(method, "/api/repairs/by-reference/" + ref, "", {{"Content-Length", "0"}});
}

// A live record as another program (or an older backup) left it, with the
// reference and creation time given.
std::string writeRecord(LiveServer& s, const std::string& reference, const std::string& createdAt) {
  domain::Repair r;
  r.ID = domain::newID().value();
  r.Reference = reference;
  r.DeviceModel = "Redmi Note 8";
  r.Issue = "Batterie";
  r.Status = "DEPOSITED";
  r.PaymentStatus = "UNPAID";
  r.CreatedAt = r.StatusChangedAt = createdAt;
  store::Store::Held held = s.store().lock();
  EXPECT_TRUE(domain::save(held, r));
  return r.ID;
}

TEST(RepairByReferenceApi, AnswersTheViewWithoutTheUnlockCode) {
  LiveServer s;
  intake(s);
  const Json kept = intake(s, {{"unlockCode", "1234"}});
  ASSERT_EQ(kept["reference"], "TR-0002");
  Json whole = s.call("GET", "/api/repairs/" + std::string(kept["id"])).json();
  ASSERT_EQ(whole["unlockCode"], "1234");
  whole.erase("unlockCode");
  for (const std::string asked : {"TR-0002", "tr-0002", "Tr-0002"}) {
    const Reply r = byReference(s, asked);
    ASSERT_EQ(r.status, 200) << asked << ": " << r;
    EXPECT_EQ(r.json(), whole) << asked;
  }
}

TEST(RepairByReferenceApi, OnlyTheWholeReferenceOfALiveRepair) {
  LiveServer s;
  const Json first = intake(s);
  const Json deleted = intake(s);
  ASSERT_EQ(act(s, "DELETE", deleted["id"], "").status, 200);
  const auto pendingBefore = store::PendingCount(s.store());
  const std::string refused[] = {
      "TR-0002",             // deleted
      "TR-0003",             // never given
      "TR-000",              // the start of one
      "TR-00011",            // one with more after it
      "0001",                // the number alone (the interface picks among the list for that)
      "-0001",
      "%20TR-0001",          // exact: no space is dropped
      "TR-0001%20",
      std::string(first["id"]),
      std::string(first["trackingCode"]),
      "",
  };
  for (const std::string& asked : refused) {
    const Reply r = byReference(s, asked);
    EXPECT_EQ(r.status, 404) << asked;
    EXPECT_EQ(r.json(), kNotFound) << asked;
  }
  EXPECT_EQ(byReference(s, "TR-0001").json()["id"], first["id"]);
  EXPECT_EQ(store::PendingCount(s.store()), pendingBefore) << "a lookup writes nothing";
}

// Only GET is the lookup: any other method reads the path as before, a
// repair id "by-reference", and changes nothing.
TEST(RepairByReferenceApi, OtherMethodsAreNoLookup) {
  LiveServer s;
  const Json first = intake(s);
  const Json before = act(s, "GET", first["id"], "").json();
  const auto pendingBefore = store::PendingCount(s.store());
  struct Case {
    const char* method;
    std::string path;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"POST", "by-reference/TR-0001", 404, "NOT_FOUND"},
      {"DELETE", "by-reference/TR-0001", 404, "NOT_FOUND"},
      {"PATCH", "by-reference/TR-0001", 404, "NOT_FOUND"},
      {"POST", "by-reference/status", 404, "REPAIR_NOT_FOUND"},
      {"GET", "by-reference", 404, "REPAIR_NOT_FOUND"},
      {"DELETE", "by-reference", 404, "REPAIR_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    const Reply r = s.call(c.method, "/api/repairs/" + c.path, "", {{"Content-Length", "0"}});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.json(), (Json{{"message", c.message}, {"statusCode", c.status}})) << c.method << " " << c.path;
  }
  EXPECT_EQ(act(s, "GET", first["id"], "").json(), before);
  EXPECT_EQ(store::PendingCount(s.store()), pendingBefore);
}

// References the shop's own counter never gives twice, but records brought
// back from elsewhere may: the newest wins. A prefix in another script or
// holding a "/" is matched as a whole too.
TEST(RepairByReferenceApi, TheNewestOfEqualReferencesAndAnyText) {
  LiveServer s;
  writeRecord(s, "AB-0007", "2024-03-01T09:00:00Z");
  const std::string newer = writeRecord(s, "ab-0007", "2024-05-01T09:00:00Z");
  writeRecord(s, "AB-0007", "2024-04-01T09:00:00Z");
  const std::string accented = writeRecord(s, "\xc3\x89" "C-0001", "2024-01-01T09:00:00Z");  // "ÉC-0001"
  const std::string slashed = writeRecord(s, "A/B-0001", "2024-01-01T09:00:00Z");
  EXPECT_EQ(byReference(s, "AB-0007").json()["id"], newer);
  EXPECT_EQ(byReference(s, "%C3%A9c-0001").json()["id"], accented);  // "éc-0001"
  EXPECT_EQ(byReference(s, "A/B-0001").json()["id"], slashed);
  EXPECT_EQ(byReference(s, "A%2Fb-0001").json()["id"], slashed);
  EXPECT_EQ(byReference(s, "B-0001").json(), kNotFound);
}

}  // namespace
}  // namespace norvane::repairtest
