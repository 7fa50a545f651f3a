// The cloud service's faults, with the real programs on a real PostgreSQL:
// an instance killed with SIGKILL while it applies a push, and PostgreSQL
// stopped (cleanly, or at once as in a crash) while PCs push to it. In the
// end the service holds exactly what the desktop holds, nothing lost,
// nothing doubled, nothing set aside; while its database is away it answers
// 503 (so the PCs keep their rows) and it comes back by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/pg_connection.h"
#include "cloud/shop_state.h"

namespace norvane::cloudtest {
namespace {

using Clock = std::chrono::steady_clock;
using testing::PostgresServer;

long long millisBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// "2026-01-01T00:00:00Z" plus seconds.
std::string utcAfter(long long seconds) {
  const std::time_t t = 1767225600 + seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Whether the desktop's worker has had everything accepted.
bool drained(DesktopProgram& desktop, Json& state, std::chrono::milliseconds limit = 120s) {
  return testing::eventually(
      [&] {
        state = desktop.syncState();
        return state.value("pending", -1) == 0 && state.value("online", false);
      },
      limit);
}

// Whether the worker has tried and found the cloud out of reach.
bool offline(DesktopProgram& desktop, Json& state) {
  return testing::eventually(
      [&] {
        state = desktop.syncState();
        return state.value("attempted", false) && !state.value("online", true);
      },
      60s);
}

Json intakeBody(int i) {
  Json in = {{"deviceModel", "Galaxy A" + std::to_string(10 + i % 60)},
             {"issue", i % 2 ? "Écran cassé" : "Batterie"},
             {"technicianName", i % 3 ? "Karim" : "Nadia"},
             {"customerName", "Client " + std::to_string(i)},
             {"customerPhone", "0551" + std::to_string(100000 + i)}};
  if (i % 4) in["price"] = 1500 + 10 * i;
  return in;
}

// Takes in n repairs through the desktop's API: their ids.
std::vector<std::string> takeIn(DesktopProgram& desktop, int from, int n) {
  std::vector<std::string> ids;
  for (int i = from; i < from + n; ++i) {
    const Json created = desktop.call("POST", "/api/repairs", intakeBody(i), 201);
    if (!created.contains("id")) break;
    ids.push_back(created["id"]);
  }
  return ids;
}

// A transaction of the test's own that holds one record of a shop,
// uncommitted: a push that stores the same record waits for it in the
// middle of its batch, its transaction open, until release(). A record the
// service does not have yet is inserted, one it has is locked.
class RecordHeldOpen {
 public:
  enum Way { Insert, Lock };
  RecordHeldOpen(const std::string& conninfo, const std::string& shop, const std::string& localId, Way way) {
    auto c = cloud::pg::Connection::open(conninfo);
    if (!c) {
      why_ = c.error().text;
      return;
    }
    c_ = std::move(*c);
    auto begun = c_->exec("BEGIN");
    auto held = way == Insert ? c_->exec(
                                    "INSERT INTO records (shop_id, kind, local_id, at, deleted, data, received_at) "
                                    "VALUES ($1, 'repair', $2, '2000-01-01T00:00:00Z', false, '{}', now())",
                                    {shop, localId})
                              : c_->exec(
                                    "SELECT 1 FROM records WHERE shop_id = $1 AND kind = 'repair' AND local_id = $2 "
                                    "FOR UPDATE",
                                    {shop, localId});
    if (!begun || !held)
      why_ = !begun ? begun.error().text : held.error().text;
    else if (way == Lock && held->count() != 1)
      why_ = "no such record";
  }
  const std::string& error() const { return why_; }
  void release() {
    if (c_) (void)c_->exec("ROLLBACK");
  }

 private:
  std::unique_ptr<cloud::pg::Connection> c_;
  std::string why_;
};

// Pushes waiting in their batch's upsert, having written already (the
// device's row, the records before the held one).
constexpr char kPushesWaiting[] =
    "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock' "
    "AND query LIKE 'INSERT INTO records%' AND backend_xid IS NOT NULL";
constexpr char kOpenTransactions[] =
    "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND backend_type = 'client backend' "
    "AND pid <> pg_backend_pid() AND xact_start IS NOT NULL";

class CloudFaults : public testing::PostgresTest {};

// The desktop takes in its day while the service is down, so the worker's
// first push is a burst of 200-item batches. The instance is killed while
// it applies one of them (that batch's upsert waits on a record the test
// holds, its transaction open); the batches before it stay, the one in
// flight leaves nothing; a new instance on the same port takes the worker's
// next try, and the service ends with exactly the desktop's records.
TEST_F(CloudFaults, AnInstanceKilledMidBatchLosesNothingAndDoublesNothing) {
  const int port = restartablePort();
  ASSERT_GT(port, 0);
  const std::vector<std::string> listen{"--listen", "127.0.0.1:" + std::to_string(port)};
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  PairedShop shop;
  {
    CloudProgram pairing(conninfo(), EnvChanges{}, listen);
    ASSERT_TRUE(pairing.started()) << pairing.process().err();
    shop = pairShop(conninfo(), pairing, "owner@example.dz", "Atelier Kouba", store::MachineFingerprint());
    ASSERT_FALSE(shop.token.empty());
    ASSERT_EQ(pairing.stop(), 0);
  }

  testing::TempDir data, home;
  const std::string db = data.file("Norvane Software/norvane.db");
  DesktopProgram desktop(data, home, url, shop.token);
  ASSERT_TRUE(desktop.started()) << desktop.process().err();
  const std::vector<std::string> ids = takeIn(desktop, 0, 1199);
  ASSERT_EQ(ids.size(), 1199u);
  Json state;
  ASSERT_TRUE(offline(desktop, state)) << state.dump();
  ASSERT_EQ(state.value("pending", -1), 1199) << state.dump();

  // The outbox sends oldest first, its times to the second: a record
  // changed in a later second than every intake goes in the last batch.
  const auto lastIntake = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  ASSERT_TRUE(testing::eventually(
      [&] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) > lastIntake; }, 5s));
  const std::string held = ids[500];
  desktop.call("PATCH", "/api/repairs/" + held, Json{{"notes", "Rappeler le client"}});
  RecordHeldOpen hold(conninfo(), shop.shopId, held, RecordHeldOpen::Insert);
  ASSERT_EQ(hold.error(), "");

  auto second = std::make_unique<CloudProgram>(conninfo(), EnvChanges{}, listen);
  ASSERT_TRUE(second->started()) << second->process().err();
  // The shop's settings, the 1,200th record, and the wake-up: the worker
  // sends the whole outbox in six batches of 200, the held record in the
  // last one (whether its timer or this change starts the push).
  const auto pushStart = Clock::now();
  desktop.call("PATCH", "/api/store/profile", Json{{"storeName", "Atelier Kouba"}, {"city", "Alger"}});
  ASSERT_TRUE(testing::eventually([&] { return sqlNumber(conninfo(), kPushesWaiting) == 1; }, 60s))
      << second->process().err();
  const long long pendingAtKill = desktop.syncState().value("pending", -1);
  const auto killedAt = Clock::now();
  second->process().stop(SIGKILL, 20s);
  ASSERT_FALSE(second->process().running());
  ASSERT_TRUE(offline(desktop, state)) << state.dump();
  // Its database session goes once the batch's statement ends: it never
  // commits, since the program that would have said COMMIT is gone.
  hold.release();
  ASSERT_TRUE(testing::eventually([&] { return sqlNumber(conninfo(), kOpenTransactions) == 0; }, 60s));

  // Five full batches were acknowledged before the kill; the sixth, half
  // applied when the instance died, left nothing.
  EXPECT_EQ(pendingAtKill, 200);
  const HeldRecords before = desktopRecords(db);
  ASSERT_EQ(before.size(), 1200u);
  const HeldRecords kept = serviceRecords(conninfo(), shop.shopId);
  EXPECT_EQ(static_cast<long long>(kept.size()), 1200 - pendingAtKill);
  EXPECT_FALSE(kept.count("repair:" + held));
  for (const auto& [key, record] : kept) {
    auto mine = before.find(key);
    ASSERT_NE(mine, before.end()) << key;
    EXPECT_EQ(record, mine->second) << key;
  }

  // While no instance runs, the shop keeps working: records the service
  // has are changed or deleted, and the newest one taken in (stored or
  // not, as the outbox's order within a second had it).
  const std::vector<std::string> changed = {ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[1198], ids[6]};
  for (int i = 0; i < 5; ++i)
    desktop.call("PATCH", "/api/repairs/" + ids[i], Json{{"notes", "Pièce commandée " + std::to_string(i)}});
  desktop.call("DELETE", "/api/repairs/" + ids[5]);
  desktop.call("POST", "/api/repairs/" + ids[1198] + "/status", Json{{"status", "IN_PROGRESS"}});
  const std::string lastStored = testing::runSql(conninfo(), "SELECT max(received_at) FROM records").one();

  CloudProgram third(conninfo(), EnvChanges{}, listen);
  ASSERT_TRUE(third.started()) << third.process().err();
  const auto thirdStart = Clock::now();
  desktop.call("POST", "/api/repairs/" + ids[6] + "/payments", Json{{"amount", 500}, {"method", "CASH"}});
  ASSERT_TRUE(drained(desktop, state)) << state.dump();
  const auto drainedAt = Clock::now();

  const HeldRecords mine = desktopRecords(db);
  ASSERT_EQ(mine.size(), 1200u);
  expectSameRecords(mine, serviceRecords(conninfo(), shop.shopId), "after the worker sent again");
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM records"), 1200);
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM rejected"), 0);
  EXPECT_EQ(mine.at("repair:" + ids[5]).deleted, true);
  // What the desktop's own API shows of the records changed meanwhile is
  // what the service holds.
  const HeldRecords theirs = serviceRecords(conninfo(), shop.shopId);
  for (const std::string& id : changed) {
    if (id == ids[5]) continue;
    const Json view = desktop.call("GET", "/api/repairs/" + id);
    const Json& data = theirs.at("repair:" + id).data;
    for (const char* field : {"reference", "notes", "status", "amountPaid", "payments", "history"})
      EXPECT_EQ(view.value(field, Json()), data.value(field, Json())) << id << " " << field;
  }
  const Reply exported =
      third.post("/api/software/export", Json{{"token", shop.token}, {"fingerprint", shop.fingerprint}});
  EXPECT_EQ(exported.json().value("total", -1), 1200) << exported;

  const long long resent =
      sqlNumber(conninfo(), "SELECT count(*) FROM records WHERE received_at > '" + lastStored + "'");
  std::printf(
      "[ figures  ] killed mid-batch: %lld acknowledged before the kill (%lld ms after the push began), "
      "%lld waiting, %lld stored by the new instance, drained %lld ms after it started\n",
      1200 - pendingAtKill, millisBetween(pushStart, killedAt), pendingAtKill, resent,
      millisBetween(thirdStart, drainedAt));
  // What the kill cut off, and the stored records changed since: nothing
  // else was written again.
  long long changedStored = 0;
  for (const std::string& id : changed) changedStored += kept.count("repair:" + id);
  EXPECT_EQ(resent, pendingAtKill + changedStored);
  EXPECT_EQ(third.stop(), 0);
  EXPECT_EQ(third.process().err(), "");
  EXPECT_EQ(desktop.stop(), 0);
}

// An instance frozen in the middle of a batch (its host stopped dead, or
// cut off from the database: PostgreSQL sees no end of the connection) holds
// that batch's rows in an open transaction. The PC's next try, through the
// other instance, must not wait on it for ever: the database ends the
// frozen transaction, the other instance stores the batch, and the frozen
// one, thawed, answers 503 for what it never committed.
TEST_F(CloudFaults, AnInstanceFrozenMidBatchHoldsTheOtherBackOnlyBriefly) {
  CloudProgram frozen(conninfo()), other(conninfo());
  ASSERT_TRUE(frozen.started()) << frozen.process().err();
  ASSERT_TRUE(other.started()) << other.process().err();
  const PairedShop shop = pairShop(conninfo(), other, "owner@example.dz", "Atelier Kouba", "fp-frozen");
  const PairedShop bystander = pairShop(conninfo(), other, "voisin@example.dz", "Atelier Voisin", "fp-bystander");
  ASSERT_FALSE(shop.token.empty());
  ASSERT_FALSE(bystander.token.empty());
  Json batch = Json::array();
  for (int i = 0; i < 200; ++i) batch.push_back(repairItem(hexId(i), "2026-02-01T10:00:00Z", "lot du matin"));
  const std::string body = pushBody(shop.token, shop.fingerprint, batch).dump();

  RecordHeldOpen hold(conninfo(), shop.shopId, hexId(100), RecordHeldOpen::Insert);
  ASSERT_EQ(hold.error(), "");
  auto first = std::async(std::launch::async, [&] { return frozen.post("/api/software/sync", body); });
  ASSERT_TRUE(testing::eventually([&] { return sqlNumber(conninfo(), kPushesWaiting) == 1; }, 60s));
  // Stopped once every thread is: until then one could still answer.
  ASSERT_EQ(::kill(frozen.process().pid(), SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(frozen.process().pid(), &status, WUNTRACED), frozen.process().pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  // Its statement ends; its transaction stays open, waiting for a COMMIT
  // that will not come.
  hold.release();
  ASSERT_TRUE(testing::eventually([&] { return sqlNumber(conninfo(), kPushesWaiting) == 0; }, 60s));

  const auto retried = Clock::now();
  auto second = std::async(std::launch::async, [&] { return other.post("/api/software/sync", body); });
  // Meanwhile the other instance serves every other shop.
  const Reply elsewhere = other.post("/api/software/sync", pushBody(bystander.token, bystander.fingerprint, batch));
  EXPECT_EQ(elsewhere.body, acceptedAll(200)) << elsewhere;
  const Reply stored = second.get();
  const long long waited = millisBetween(retried, Clock::now());
  EXPECT_EQ(stored.body, acceptedAll(200)) << stored;
  ASSERT_EQ(::kill(frozen.process().pid(), SIGCONT), 0);
  const Reply cut = first.get();
  EXPECT_EQ(cut.status, 503) << cut;
  EXPECT_EQ(cut.body, refused("DATABASE_UNAVAILABLE"));
  std::printf("[ figures  ] frozen mid-batch: the other instance stored the batch %lld ms after the retry\n", waited);

  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM records WHERE shop_id = '" + shop.shopId + "'"), 200);
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM rejected"), 0);
  // Thawed, it serves again on new connections.
  EXPECT_EQ(frozen.post("/api/software/sync", body).body, acceptedAll(200));
  EXPECT_EQ(frozen.stop(), 0);
  EXPECT_EQ(other.stop(), 0);
}

// One PC pushing the same 100 records again and again, each round newer
// than the one before, as fast as the service answers; what it saw.
struct Pusher {
  static constexpr int kItems = 100;
  PairedShop shop;
  std::atomic<int> acked{-1};  // the newest round acknowledged
  std::atomic<int> acks{0};
  std::atomic<int> unavailable{0};  // 503 DATABASE_UNAVAILABLE
  std::atomic<int> other{0};        // anything else: a fault
  int ackedBeforeStop = -1;         // the test's own note
  std::mutex mu;                    // the fields below
  std::string otherReply;
  std::optional<Clock::time_point> first503, last503, firstAckAfter503;
  std::thread thread;

  static std::string roundAt(int round) { return utcAfter(round); }

  void run(int port, const std::atomic<bool>& stop) {
    for (int round = 0; !stop;) {
      Json items = Json::array();
      for (int i = 0; i < kItems; ++i)
        items.push_back(repairItem(hexId(i), roundAt(round), "round " + std::to_string(round)));
      const Reply r = send(port, "POST", "/api/software/sync", pushBody(shop.token, shop.fingerprint, items).dump());
      const auto now = Clock::now();
      if (r.status == 200 && r.body == acceptedAll(kItems)) {
        {
          std::lock_guard lock(mu);
          if (last503 && !firstAckAfter503) firstAckAfter503 = now;
        }
        acked = round++;
        ++acks;
      } else if (r.status == 503 && r.body == refused("DATABASE_UNAVAILABLE")) {
        {
          std::lock_guard lock(mu);
          if (!first503) first503 = now;
          last503 = now;
        }
        ++unavailable;
        // As the worker does, the rows stay and go again later; the pause
        // only spares the machine a tight loop, nothing waits on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        std::lock_guard lock(mu);
        if (otherReply.empty()) otherReply = std::to_string(r.status) + " " + r.body;
        ++other;
      }
    }
  }
};

// How PostgreSQL goes away: a clean fast shutdown, or every process at
// once as in a crash.
struct StopWay {
  const char* name;
  PostgresServer::Stop how;
};
void PrintTo(const StopWay& w, std::ostream* os) { *os << w.name; }

class PostgresStopped : public CloudFaults, public ::testing::WithParamInterface<StopWay> {};

// Four PCs push without a pause (three direct clients and the real
// desktop's worker) while PostgreSQL is stopped, then started again. The
// same instance answers 503 DATABASE_UNAVAILABLE meanwhile, the desktop
// keeps its rows and shows itself offline, every batch lands whole or not
// at all, and once the database is back the instance reconnects by itself:
// everything acknowledged before the stop is there, and the backlogs drain.
TEST_P(PostgresStopped, TheServiceAnswers503ThenReconnectsAndNothingAcknowledgedIsMissing) {
  CloudProgram cloud(conninfo());
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  std::vector<std::unique_ptr<Pusher>> pushers;
  for (int i = 0; i < 3; ++i) {
    pushers.push_back(std::make_unique<Pusher>());
    pushers.back()->shop = pairShop(conninfo(), cloud, "pc" + std::to_string(i) + "@example.dz",
                                    "Atelier " + std::to_string(i), "fp-pusher-" + std::to_string(i));
    ASSERT_FALSE(pushers.back()->shop.token.empty());
  }
  const PairedShop shop = pairShop(conninfo(), cloud, "owner@example.dz", "Atelier Kouba", store::MachineFingerprint());
  ASSERT_FALSE(shop.token.empty());

  testing::TempDir data, home;
  const std::string db = data.file("Norvane Software/norvane.db");
  DesktopProgram desktop(data, home, cloud.url(), shop.token);
  ASSERT_TRUE(desktop.started()) << desktop.process().err();
  ASSERT_EQ(takeIn(desktop, 0, 300).size(), 300u);
  Json state;
  ASSERT_TRUE(drained(desktop, state)) << state.dump();

  std::atomic<bool> stop{false};
  for (auto& p : pushers) p->thread = std::thread([&p, &cloud, &stop] { p->run(cloud.port(), stop); });
  struct Joined {
    std::vector<std::unique_ptr<Pusher>>& pushers;
    std::atomic<bool>& stop;
    ~Joined() {
      stop = true;
      for (auto& p : pushers)
        if (p->thread.joinable()) p->thread.join();
    }
  } joined{pushers, stop};
  auto everyPusher = [&](auto&& holds) {
    return testing::eventually(
        [&] {
          for (auto& p : pushers)
            if (!holds(*p)) return false;
          return true;
        },
        120s);
  };
  ASSERT_TRUE(everyPusher([](Pusher& p) { return p.acks >= 3; }));

  const HeldRecords acknowledged = desktopRecords(db, false);
  ASSERT_EQ(acknowledged.size(), 300u);
  // One PC's push is caught in the middle of its batch when the database
  // goes: its transaction is cut, and must leave nothing.
  RecordHeldOpen hold(conninfo(), pushers[0]->shop.shopId, hexId(Pusher::kItems / 2), RecordHeldOpen::Lock);
  ASSERT_EQ(hold.error(), "");
  ASSERT_TRUE(testing::eventually([&] { return sqlNumber(conninfo(), kPushesWaiting) == 1; }, 60s));
  const auto stopStart = Clock::now();
  ASSERT_TRUE(server().stop(GetParam().how)) << server().error();
  const auto stopped = Clock::now();
  ASSERT_TRUE(everyPusher([](Pusher& p) { return p.unavailable >= 1; }));
  // A PC's answers come in order: after its first 503, nothing it sent
  // before the stop is still to be acknowledged.
  for (auto& p : pushers) p->ackedBeforeStop = p->acked;
  EXPECT_EQ(cloud.get("/healthz").status, 503);
  // Every route that needs the database says so.
  for (const Reply& r :
       {cloud.post("/api/software/export", Json{{"token", shop.token}, {"fingerprint", shop.fingerprint}}),
        cloud.post("/api/software/pair", Json{{"code", "ZZZZZZZZ"}, {"fingerprint", "fp-new-pc"}})}) {
    EXPECT_EQ(r.status, 503) << r;
    EXPECT_EQ(r.body, refused("DATABASE_UNAVAILABLE"));
  }
  // The desktop's changes meanwhile stay on the desktop.
  ASSERT_EQ(takeIn(desktop, 300, 50).size(), 50u);
  ASSERT_TRUE(offline(desktop, state)) << state.dump();
  EXPECT_EQ(state.value("pending", -1), 50) << state.dump();
  EXPECT_FALSE(state.contains("error")) << state.dump();
  for (auto& p : pushers) EXPECT_EQ(p->acked, p->ackedBeforeStop);

  const auto startStart = Clock::now();
  ASSERT_TRUE(server().start()) << server().error();
  const auto started = Clock::now();
  // What was acknowledged before the stop is there, each batch whole: a
  // PC's 100 records all of one round, none older than its last
  // acknowledged one.
  for (std::size_t i = 0; i < pushers.size(); ++i) {
    const auto r = testing::runSql(conninfo(),
                                   "SELECT count(*), count(DISTINCT at), min(to_char(at AT TIME ZONE 'UTC', "
                                   "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')) FROM records WHERE shop_id = '" +
                                       pushers[i]->shop.shopId + "'");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.rows[0][0], std::to_string(Pusher::kItems)) << i;
    EXPECT_EQ(r.rows[0][1], "1") << i;
    EXPECT_GE(r.rows[0][2].value_or(""), Pusher::roundAt(pushers[i]->ackedBeforeStop)) << i;
  }
  const HeldRecords afterRestart = serviceRecords(conninfo(), shop.shopId);
  for (const auto& [key, record] : acknowledged) {
    auto it = afterRestart.find(key);
    ASSERT_NE(it, afterRestart.end()) << key << " acknowledged before the stop, missing";
    EXPECT_EQ(it->second, record) << key;
  }

  // The same instance, never restarted, takes pushes again.
  ASSERT_TRUE(everyPusher([](Pusher& p) { return p.acked >= p.ackedBeforeStop + 2; }));
  ASSERT_TRUE(cloud.process().running());
  EXPECT_EQ(cloud.get("/healthz").status, 200);
  // The desktop's next change wakes its worker, which sends its backlog.
  ASSERT_EQ(takeIn(desktop, 350, 1).size(), 1u);
  ASSERT_TRUE(drained(desktop, state)) << state.dump();
  stop = true;
  for (auto& p : pushers) p->thread.join();

  expectSameRecords(desktopRecords(db, false), serviceRecords(conninfo(), shop.shopId), "the desktop's records");
  long long outage503 = 0, recovery = -1;
  int answered503 = 0;
  for (auto& p : pushers) {
    EXPECT_EQ(p->other, 0) << p->otherReply;
    // Every PC's records are its last acknowledged round.
    const HeldRecords held = serviceRecords(conninfo(), p->shop.shopId);
    ASSERT_EQ(held.size(), static_cast<std::size_t>(Pusher::kItems));
    for (const auto& [key, record] : held) {
      EXPECT_EQ(record.at, Pusher::roundAt(p->acked)) << key;
      EXPECT_EQ(record.data.value("notes", ""), "round " + std::to_string(p->acked)) << key;
    }
    std::lock_guard lock(p->mu);
    ASSERT_TRUE(p->first503 && p->last503 && p->firstAckAfter503);
    outage503 = std::max(outage503, millisBetween(*p->first503, *p->last503));
    recovery = std::max(recovery, millisBetween(startStart, *p->firstAckAfter503));
    answered503 += p->unavailable;
  }
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM rejected"), 0);
  std::printf(
      "[ figures  ] PostgreSQL stopped (%s): stop took %lld ms, down %lld ms in all, start took %lld ms; "
      "%d answers 503 over %lld ms; every PC acknowledged again %lld ms after the start began\n",
      GetParam().name, millisBetween(stopStart, stopped), millisBetween(stopStart, started),
      millisBetween(startStart, started), answered503, outage503, recovery);
  EXPECT_EQ(cloud.stop(), 0);
  EXPECT_EQ(desktop.stop(), 0);
  // The database being away is no fault of the service's to log; and no
  // secret is ever written out.
  EXPECT_EQ(cloud.process().err(), "");
  for (auto& p : pushers) EXPECT_EQ(cloud.process().out().find(p->shop.token), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stops, PostgresStopped,
                         ::testing::Values(StopWay{"Fast", PostgresServer::Stop::Fast},
                                           StopWay{"Immediate", PostgresServer::Stop::Immediate}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norvane::cloudtest
