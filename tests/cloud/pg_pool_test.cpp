// The connection pool: a server that went away and came back is reached
// again without the caller doing anything, a server out of reach is said as
// such, and a connection left inside a transaction is never lent again.
#include <future>

#include "cloud/pg_pool.h"
#include "support/postgres.h"
#include "support/process.h"

namespace norvane::cloud::pg {
namespace {

using namespace std::chrono_literals;
using testing::PostgresServer;
using testing::PostgresTest;

class CloudPgPool : public PostgresTest {};

std::string backendPid(Connection& c) {
  auto r = c.exec("SELECT pg_backend_pid()");
  return r ? std::string(r->text(0, 0)) : "failed: " + r.error().text;
}

TEST_F(CloudPgPool, ReconnectsByItselfAfterTheServerComesBack) {
  Pool pool(conninfo(), 2);
  for (auto how : {PostgresServer::Stop::Fast, PostgresServer::Stop::Immediate}) {
    {
      auto c = pool.acquire();
      ASSERT_TRUE(c) << c.error().text;
      ASSERT_TRUE((*c)->exec("SELECT 1"));
    }
    ASSERT_TRUE(server().stop(how));
    auto down = pool.acquire();
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().unavailable) << down.error().text;
    ASSERT_TRUE(server().start()) << server().error();
    // The idle connection died with the server: the first statement on
    // the lease already works.
    auto c = pool.acquire();
    ASSERT_TRUE(c) << c.error().text;
    auto r = (*c)->exec("SELECT 'back'");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->text(0, 0), "back");
  }
}

TEST_F(CloudPgPool, AConnectionLostMidStatementIsUnavailable) {
  Pool pool(conninfo(), 2);
  auto victim = pool.acquire();
  ASSERT_TRUE(victim);
  const std::string pid = backendPid(**victim);
  auto killer = pool.acquire();
  ASSERT_TRUE(killer);
  auto running = std::async(std::launch::async, [&] { return (*victim)->exec("SELECT pg_sleep(60)"); });
  // Wait until the statement is running, then end its backend.
  ASSERT_TRUE(testing::eventually(
      [&] {
        auto r = (*killer)->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = $1 AND state = 'active'", {pid});
        return r && r->text(0, 0) == "1";
      },
      10s));
  ASSERT_TRUE((*killer)->exec("SELECT pg_terminate_backend($1::int)", {pid}));
  auto r = running.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().unavailable) << r.error().sqlstate << " " << r.error().text;
  EXPECT_FALSE((*victim)->usable());
}

TEST_F(CloudPgPool, AWrongStatementIsNotUnavailable) {
  Pool pool(conninfo(), 1);
  auto c = pool.acquire();
  ASSERT_TRUE(c);
  auto r = (*c)->exec("SELEC 1");
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().unavailable);
  EXPECT_EQ(r.error().sqlstate, "42601");
  auto cast = (*c)->exec("SELECT $1::int", {std::string("seven")});
  ASSERT_FALSE(cast);
  EXPECT_FALSE(cast.error().unavailable);
  EXPECT_EQ(cast.error().sqlstate, "22P02");
  EXPECT_TRUE((*c)->usable());
}

TEST_F(CloudPgPool, AConnectionLeftInATransactionIsNotLentAgain) {
  Pool pool(conninfo(), 1);
  std::string first;
  {
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    first = backendPid(**c);
    ASSERT_TRUE((*c)->exec("BEGIN"));
  }
  auto c = pool.acquire();
  ASSERT_TRUE(c);
  EXPECT_NE(backendPid(**c), first);
  // And one given back cleanly is.
  const std::string second = backendPid(**c);
  { auto moved = std::move(c); }
  auto again = pool.acquire();
  ASSERT_TRUE(again);
  EXPECT_EQ(backendPid(**again), second);
}

TEST_F(CloudPgPool, WaitsForAConnectionToComeFreeThenGivesUp) {
  Pool pool(conninfo(), 1, 30s);
  auto held = pool.acquire();
  ASSERT_TRUE(held);
  auto waiting = std::async(std::launch::async, [&] { return pool.acquire(); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  { auto release = std::move(*held); }
  auto got = waiting.get();
  ASSERT_TRUE(got) << got.error().text;

  Pool small(conninfo(), 1, 50ms);
  auto only = small.acquire();
  ASSERT_TRUE(only);
  auto none = small.acquire();
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().unavailable);
}

}  // namespace
}  // namespace norvane::cloud::pg
