/*
 * Gives tests direct SQL access: one function opens an encrypted file by URI, the other turns a
 * query's result into text.
 */
#include "support/db_helpers.h"

#include "crypto/encrypting_vfs.h"
#include "store/store.h"

namespace norvane::testing {

std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* st = nullptr;
  // A statement that does not compile gives no rows, just like an empty result.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  return rows;
}

sqlite3* openEncrypted(const std::string& path, const std::string& hexKey, int flags) {
  // The URI names this VFS, so it must be registered before the open.
  crypto::registerEncryptingVfs();
  sqlite3* db = nullptr;
  std::string uri = store::databaseURI(path, hexKey);
  if (sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails.
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

}  // namespace norvane::testing
