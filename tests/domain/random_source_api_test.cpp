// Every operation that draws a new identifier, when the random source fails:
// a server error, and nothing stored.
#include <gtest/gtest.h>

#include <functional>

#include "support/repair_calls.h"
#include "support/failing_random.h"

namespace norvane::repairtest {
namespace {

using testing::FailingRandom;

Json fullIntake() {
  return {{"deviceModel", "Galaxy A52"}, {"issue", "Ecran cassé"}, {"technicianName", "Karim"},
          {"price", 3000},             {"deposit", 500},          {"partCost", 1200},
          {"partLabel", "Ecran"},      {"status", "IN_PROGRESS"}};
}

std::size_t outboxRows(LiveServer& s) { return store::takeBatch(s.store(), 10000).size(); }

TEST(RandomSourceFailure, EveryNewLineIsRefusedWithAServerErrorAndNothingStored) {
  struct Case {
    const char* name;
    int draws;  // successful draws before the source fails
    std::function<Reply(LiveServer&, const std::string& id)> request;
  };
  const Case cases[] = {
      {"intake, first identifier", 0,
       [](LiveServer& s, const std::string&) { return s.call("POST", "/api/repairs", fullIntake().dump()); }},
      // repair, part cost, deposit, two status events: the last one fails
      {"intake, last identifier", 4,
       [](LiveServer& s, const std::string&) { return s.call("POST", "/api/repairs", fullIntake().dump()); }},
      {"payment", 0, [](LiveServer& s, const std::string& id) { return act(s, "POST", id, "payments", {{"amount", 700}}); }},
      {"set paid", 0, [](LiveServer& s, const std::string& id) { return act(s, "POST", id, "paid", {{"paid", 1500}}); }},
      {"pay balance", 0, [](LiveServer& s, const std::string& id) { return act(s, "POST", id, "pay-balance"); }},
      {"cost", 0,
       [](LiveServer& s, const std::string& id) {
         return act(s, "POST", id, "costs", {{"type", "PART"}, {"label", "Batterie"}, {"amount", 900}});
       }},
      {"status change", 0,
       [](LiveServer& s, const std::string& id) { return act(s, "POST", id, "status", {{"status", "COMPLETED"}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveServer s;
    const Json first = intake(s, {{"price", 2000}, {"deposit", 500}});
    const std::string id = first["id"];
    const std::string view = s.call("GET", "/api/repairs/" + id).body;
    const std::string stored = queued(s, id);
    const std::size_t rows = outboxRows(s);

    Reply r;
    {
      FailingRandom failing(c.draws);
      r = c.request(s, id);
    }
    EXPECT_EQ(r.status, 500) << r;
    EXPECT_EQ(r.json(), (Json{{"message", "RANDOM_SOURCE_FAILED"}, {"statusCode", 500}})) << r;
    EXPECT_EQ(s.call("GET", "/api/repairs/" + id).body, view);
    EXPECT_EQ(queued(s, id), stored);
    EXPECT_EQ(outboxRows(s), rows) << "no other record was written";

    // No reference number was used up either.
    std::string next = first["reference"];
    next.replace(next.size() - 4, 4, "0002");
    EXPECT_EQ(intake(s)["reference"], next);
  }
}

}  // namespace
}  // namespace norvane::repairtest
