// The database's schema, made and kept current by numbered migrations
// (src/cloud/migrations/NNNN_name.sql, compiled in by
// cmake/embed_migrations.cmake). A migration that has landed is never
// edited: a change is a new file.
#pragma once

#include <span>

#include "cloud/pg_connection.h"

namespace norvane::cloud {

struct Migration {
  int version;       // 1, 2, ... in order
  const char* name;  // the file's name without ".sql"
  const char* sql;
};

// Every migration, by version.
std::span<const Migration> migrations();

// Applies, in order, each migration not yet recorded in schema_migrations,
// each in its own transaction holding a transaction-scoped advisory lock, so
// instances starting together apply each one once. Fails when the database
// holds a migration this program does not know (a newer program migrated
// it), and with the database's failure otherwise; what was applied stays.
pg::Done migrate(pg::Connection& c, std::span<const Migration> all = migrations());

}  // namespace norvane::cloud
