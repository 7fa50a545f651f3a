/*
 * Moves repairs through status changes on a live server and checks the dates, reasons and history
 * that result. Each test starts its own server, takes in a repair and posts its changes through
 * one helper, which marks any reply other than 200 as a failure but lets the test go on. State
 * builds up from one change to the next, so the steps cannot be reordered. Most checks read the
 * returned view; the queued payload is parsed for the pickup date and compared to show that
 * nothing was saved.
 */
#include <gtest/gtest.h>

#include "support/repair_calls.h"

namespace norvane::repairtest {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

Json status(const LiveServer& s, const std::string& id, const Json& body) {
  Reply r = act(s, "POST", id, "status", body);
  EXPECT_EQ(r.status, 200) << r;
  return r.json();
}

TEST(WorkflowApi, SameStatusChangesNothing) {
  LiveServer s;
  Json v = intake(s);
  const std::string id = v["id"];
  const std::string before = queued(s, id);
  Json again = status(s, id, {{"status", "DEPOSITED"}, {"note", "x"}});
  // The whole view is compared, so the note sent with the unchanged status must not reach the
  // history either.
  EXPECT_EQ(again, v);
  EXPECT_EQ(queued(s, id), before) << "nothing saved or queued";
}

TEST(WorkflowApi, DatesFollowTheStatus) {
  LiveServer s;
  const std::string id = intake(s, {{"at", nowMinus(hours{5})}})["id"];
  // Each time is later than the one before and than the intake five hours ago, so all are taken as
  // given and none is moved forward.
  const std::string t10 = nowMinus(hours{4}), t11 = nowMinus(hours{3}), t12 = nowMinus(hours{2});

  Json v = status(s, id, {{"status", "COMPLETED"}, {"at", t10}});
  EXPECT_EQ(v["completedAt"], t10);
  v = status(s, id, {{"status", "PICKED_UP"}, {"at", t11}});
  EXPECT_EQ(v["completedAt"], t10) << "the first completion stays";
  EXPECT_EQ(v["statusChangedAt"], t11);
  Json payload = Json::parse(queued(s, id));
  EXPECT_EQ(payload["data"]["pickedUpAt"], t11);

  v = status(s, id, {{"status", "COMPLETED"}, {"at", t12}});
  EXPECT_EQ(v["completedAt"], t10) << "back from picked up keeps the dates";
  v = status(s, id, {{"status", "IN_PROGRESS"}});
  EXPECT_TRUE(v["completedAt"].is_null());
  payload = Json::parse(queued(s, id));
  EXPECT_FALSE(payload["data"].contains("pickedUpAt"));
  v = status(s, id, {{"status", "COMPLETED"}});
  EXPECT_NE(v["completedAt"], t10) << "completed afresh";

  const std::string other = intake(s)["id"];
  v = status(s, other, {{"status", "PICKED_UP"}});
  EXPECT_EQ(v["completedAt"], v["statusChangedAt"]);
}

TEST(WorkflowApi, ChangeTimesNeverGoBack) {
  LiveServer s;
  const std::string created = nowMinus(hours{1});
  const std::string id = intake(s, {{"at", created}})["id"];
  // Three hours ago is before the intake one hour ago, so the change is put one second after the
  // intake.
  Json v = status(s, id, {{"status", "QUEUED"}, {"at", nowMinus(hours{3})}});
  auto createdT = parseISO(created);
  EXPECT_EQ(v["statusChangedAt"], formatISO(*createdT + std::chrono::seconds{1}));
  for (const char* bad : {"demain", "2099-01-01T00:00:00Z"}) {
    // The status differs on each pass, since repeating one would change nothing and leave the old
    // time in place. An unreadable or future time gives way to the present, with five seconds of
    // slack.
    v = status(s, id, {{"status", std::string("S-") + bad}, {"at", bad}});
    auto t = parseISO(v["statusChangedAt"].get<std::string>());
    EXPECT_LE(std::chrono::abs(*t - nowSeconds()), std::chrono::seconds{5}) << bad;
  }
  // Rapid changes within one second stay in order.
  std::string last;
  for (const char* st : {"A", "B", "C", "D"}) {
    v = status(s, id, {{"status", st}});
    EXPECT_GE(v["statusChangedAt"].get<std::string>(), last);
    last = v["statusChangedAt"];
  }
}

TEST(WorkflowApi, NotRepairedReason) {
  LiveServer s;
  const std::string id = intake(s)["id"];
  Json v = status(s, id, {{"status", "NOT_REPAIRED"}, {"reason", "  carte mère HS  "}});
  EXPECT_EQ(v["notRepairedReason"], "carte mère HS");
  EXPECT_EQ(v["history"].back()["note"], "carte mère HS");
  v = status(s, id, {{"status", "NOT_REPAIRED"}, {"reason", "ignored"}});
  EXPECT_EQ(v["notRepairedReason"], "carte mère HS") << "same status: unchanged";
  v = status(s, id, {{"status", "DEPOSITED"}, {"note", " retour "}});
  EXPECT_TRUE(v["notRepairedReason"].is_null());
  EXPECT_EQ(v["history"].back()["note"], "retour");
  // Entry 0 is the intake and entry 1 the first NOT_REPAIRED; the repeated status added none.
  EXPECT_EQ(v["history"][1]["note"], "carte mère HS") << "the history keeps it";
  EXPECT_EQ(v["history"].back()["fromStatus"], "NOT_REPAIRED");
}

}  // namespace
}  // namespace norvane::repairtest
