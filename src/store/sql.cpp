/*
 * Wraps SQLite so that failures are remembered instead of thrown. A Statement that could not be
 * prepared ignores binds and yields no rows, and run() then returns the stored message, so callers
 * may chain binds and check once at the end. Transaction relies on execScript and rolls back in
 * its destructor unless commit() was reached.
 */
#include "store/sql.h"

namespace norvane::store {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (!db_) {
    error_ = "database is closed";
    failed_ = true;
    return;
  }
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    failed_ = true;
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may go away before
  // the step.
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::step() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    error_ = sqlite3_errmsg(db_);
    failed_ = true;
  }
  return false;
}

Status Statement::run() {
  while (step()) {
  }
  if (failed_) return err(error_);
  return {};
}

void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the old bindings; clearing them makes a parameter not bound again NULL
  // rather than the previous row's value.
  sqlite3_clear_bindings(stmt_);
  failed_ = false;
}

std::string Statement::text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  // Asked for after the text, so the count is that of the UTF-8 form; using it keeps any embedded
  // zero bytes.
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int Statement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }
int Statement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

Status execScript(sqlite3* db, const char* sql) {
  if (!db) return err("database is closed");
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    // The message is copied before SQLite's buffer is freed.
    std::string text = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return err(text);
  }
  return {};
}

// IMMEDIATE takes the write lock at the start, so contention shows up in begun() and not at a
// later write.
Transaction::Transaction(sqlite3* db) : db_(db), begun_(execScript(db, "BEGIN IMMEDIATE")) {
  if (!begun_) done_ = true;
}

Transaction::~Transaction() {
  if (!done_) execScript(db_, "ROLLBACK");
}

Status Transaction::commit() {
  if (done_) return begun_;
  // Set first so the destructor does not roll back again; a failed COMMIT can leave the
  // transaction open, hence the explicit ROLLBACK.
  done_ = true;
  Status st = execScript(db_, "COMMIT");
  if (!st) execScript(db_, "ROLLBACK");
  return st;
}

}  // namespace norvane::store
