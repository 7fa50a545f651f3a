// The schema is made by the numbered migrations, once each, even when
// several instances start together; a failing migration leaves nothing of
// itself; a database newer than the program is refused.
#include <thread>
#include <vector>

#include "cloud/migrations.h"
#include "cloud/service.h"
#include "support/postgres.h"

namespace norvane::cloud {
namespace {

using testing::PostgresTest;

// The tests compare whole table lists and exact row counts, so each one needs a database that
// holds no migrations when it starts.
class CloudMigrations : public PostgresTest {};

TEST_F(CloudMigrations, MakeTheSchemaAndRecordEachMigration) {
  auto service = Service::Open(conninfo(), 2);
  // The text after << is evaluated only when the assertion fails, so a passing run migrates once.
  ASSERT_TRUE(service->Migrate()) << service->Migrate().error().text;
  const auto tables = sql(
      "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables "
      "WHERE table_schema = 'public'");
  EXPECT_EQ(tables.one(), "accounts,devices,pairing_codes,rate_limits,records,rejected,schema_migrations,shops");
  // Compared with the program's own list, so a new migration needs no change here, while a new
  // table must be added to the names above.
  EXPECT_EQ(sql("SELECT count(*) FROM schema_migrations").one(), std::to_string(migrations().size()));
  EXPECT_EQ(sql("SELECT name FROM schema_migrations WHERE version = 1").one(), "0001_schema");
  // Every index of a shop's table starts with shop_id.
  const auto indexes = sql(
      "SELECT string_agg(indexname, ',') FROM pg_indexes WHERE schemaname = 'public' "
      "AND tablename IN ('records', 'rejected', 'devices', 'pairing_codes') "
      "AND indexdef NOT LIKE '%(shop_id%' AND indexname NOT IN ('devices_token', 'pairing_codes_hash')");
  // An index that breaks the rule shows up by name in the failure. The two exempt ones are
  // excluded by name in the query.
  EXPECT_EQ(indexes.one(), "");
}

TEST_F(CloudMigrations, AgainChangesNothing) {
  auto service = Service::Open(conninfo(), 1);
  ASSERT_TRUE(service->Migrate());
  // applied_at is part of the text, so a row written again with the same version and name but a
  // new time still counts as a change.
  const std::string before = sql("SELECT string_agg(version || name || applied_at, ',') FROM schema_migrations").one();
  ASSERT_TRUE(service->Migrate());
  EXPECT_EQ(sql("SELECT string_agg(version || name || applied_at, ',') FROM schema_migrations").one(), before);
}

TEST_F(CloudMigrations, InstancesStartingTogetherApplyEachOnce) {
  std::vector<std::unique_ptr<Service>> services;
  for (int i = 0; i < 8; ++i) services.push_back(Service::Open(conninfo(), 1));
  // Sized before the threads start: each thread writes its own element and the vector never grows,
  // so no lock is needed. The elements are read after the joins.
  std::vector<std::string> errors(services.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < services.size(); ++i)
    threads.emplace_back([&, i] {
      // i is captured by value because the loop goes on changing it; the vectors are captured by
      // reference and outlive the threads, which are joined below.
      if (auto s = services[i]->Migrate(); !s) errors[i] = s.error().text;
    });
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  EXPECT_EQ(sql("SELECT count(*) FROM schema_migrations").one(), std::to_string(migrations().size()));
}

TEST_F(CloudMigrations, AFailingMigrationLeavesNothingOfItself) {
  // The second step fails after its CREATE TABLE has run, so the table can be absent afterwards
  // only if that work was undone with the failure.
  const Migration steps[] = {
      {1, "0001_first", "CREATE TABLE first (x int);"},
      {2, "0002_broken", "CREATE TABLE second (x int); SELECT no_such_function();"},
  };
  auto c = pg::Connection::open(conninfo());
  ASSERT_TRUE(c) << c.error().text;
  auto d = migrate(**c, steps);
  ASSERT_FALSE(d);
  // A broken migration must be told apart from a server that cannot be reached.
  EXPECT_FALSE(d.error().unavailable);
  EXPECT_NE(d.error().text.find("0002_broken"), std::string::npos) << d.error().text;
  EXPECT_EQ(sql("SELECT string_agg(name, ',') FROM schema_migrations").one(), "0001_first");
  // to_regclass gives NULL for a missing table instead of an error, so one query can check that
  // the first step stayed and the second left no table.
  EXPECT_EQ(sql("SELECT to_regclass('first') IS NOT NULL, to_regclass('second') IS NULL").rows.at(0),
            (std::vector<std::optional<std::string>>{"t", "t"}));
}

TEST_F(CloudMigrations, ADatabaseNewerThanTheProgramIsRefused) {
  auto service = Service::Open(conninfo(), 1);
  ASSERT_TRUE(service->Migrate());
  // Plays the part of a later program's migration; 999 has to stay above the highest version this
  // program knows.
  ASSERT_TRUE(sql("INSERT INTO schema_migrations (version, name) VALUES (999, '0999_later')").ok());
  auto s = service->Migrate();
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text.find("newer than this program"), std::string::npos) << s.error().text;
}

TEST_F(CloudMigrations, ADatabaseOutOfReachIsSaidAsSuch) {
  // Open never connects; Migrate does, and says the server is out of reach.
  auto service = Service::Open("host=" + server().folder() + " port=1 user=postgres dbname=x", 1);
  auto s = service->Migrate();
  ASSERT_FALSE(s);
  // rfind from position 0 can match only at the very start, so this is a prefix test: the same
  // words later in the text would give npos.
  EXPECT_EQ(s.error().text.rfind("DATABASE_UNAVAILABLE: ", 0), 0u) << s.error().text;
}

}  // namespace
}  // namespace norvane::cloud
