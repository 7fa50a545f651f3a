// A prepared statement that finalises itself. Errors carry the database's
// own message. Not safe for concurrent use; callers hold the store lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace norvane::store {

class Statement {
 public:
  // Prepares sql on db; check ok() / error() before use.
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // The preparation's failure, or the last step's.
  Error error() const { return Error{error_}; }

  // Parameters are numbered from 1. Text is copied by SQLite.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bindNull(int index);

  // Steps once: true when a row is ready, false when done or failed (then
  // failed() tells).
  bool step();
  bool failed() const { return failed_; }
  // Runs the statement to its end; the first failure is returned.
  Status run();
  void reset();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;
  int columnCount() const;
  int columnType(int column) const;
  sqlite3_stmt* raw() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string error_;
  bool failed_ = false;
};

// Runs one or more statements without results; the database's message on failure.
Status execScript(sqlite3* db, const char* sql);

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // The failure of BEGIN, if any; nothing else may run then.
  const Status& begun() const { return begun_; }
  Status commit();

 private:
  sqlite3* db_;
  Status begun_;
  bool done_ = false;
};

// A read transaction: every read inside it sees one committed state, even
// while another connection commits. Ended when this goes away.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db) : db_(db), begun_(execScript(db, "BEGIN")) {}
  ~ReadTransaction() {
    if (begun_) (void)execScript(db_, "COMMIT");
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* db_;
  Status begun_;
};

}  // namespace norvane::store
