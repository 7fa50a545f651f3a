/*
 * Brings the database up to the last migration in the list, one transaction at a time. Each round
 * takes the lock, reads the highest recorded version afresh and applies the migration after it,
 * until none is left. A failure ends the loop and keeps the rounds already committed.
 */
#include "cloud/migrations.h"

#include <string>

namespace norvane::cloud {
namespace {

// The advisory lock every instance takes to migrate ("norvane" in ASCII).
constexpr const char* kLockKey = "31084851081416293";

pg::Done applyNext(pg::Connection& c, std::span<const Migration> all, bool& finished) {
  // Comes first, since a waiting instance must read the version only after the other has
  // committed; two unlocked CREATE TABLE IF NOT EXISTS can also collide.
  if (auto r = c.exec("SELECT pg_advisory_xact_lock($1::bigint)", {std::string(kLockKey)}); !r)
    return std::unexpected(r.error());
  if (auto r = c.exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations ("
          " version integer PRIMARY KEY, name text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())");
      !r)
    return std::unexpected(r.error());
  auto latest = c.exec("SELECT coalesce(max(version), 0) FROM schema_migrations");
  if (!latest) return std::unexpected(latest.error());
  const int applied = std::stoi(std::string(latest->text(0, 0)));
  if (applied > static_cast<int>(all.size()))
    return std::unexpected(pg::Failure{false, "", "the database is at migration " + std::to_string(applied) +
                                                      ", newer than this program's " +
                                                      std::to_string(all.size())});
  if (applied == static_cast<int>(all.size())) {
    finished = true;
    return {};
  }
  // With 3 applied, index 3 is the fourth migration, so the list must run from version 1 without
  // gaps.
  const Migration& next = all[static_cast<std::size_t>(applied)];
  if (auto d = c.script(next.sql); !d) {
    pg::Failure f = d.error();
    f.text = std::string(next.name) + ": " + f.text;
    return std::unexpected(f);
  }
  // Recorded in the script's own transaction, so both land or neither; a COMMIT inside a script
  // would break that and release the lock.
  if (auto r = c.exec("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)",
                      {std::to_string(next.version), std::string(next.name)});
      !r)
    return std::unexpected(r.error());
  return {};
}

}  // namespace

pg::Done migrate(pg::Connection& c, std::span<const Migration> all) {
  for (;;) {
    bool finished = false;
    if (auto d = pg::transaction(c, [&](pg::Connection& t) { return applyNext(t, all, finished); }); !d) return d;
    if (finished) return {};
  }
}

}  // namespace norvane::cloud
