// norvane-dbcheck: opens the program's database read-only under this
// machine's own key, as the program does, and prints the result of
// PRAGMA integrity_check, the number of schema entries, of repairs and of
// rows waiting in the outbox. The key never
// leaves the process. Exit 0 when the check says "ok", else 1.
//
//   norvane-dbcheck FILE
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "crypto/encrypting_vfs.h"
#include "store/machine_key.h"
#include "store/store.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "norvane-dbcheck: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace norvane;
  if (argc != 2) return fail("usage: norvane-dbcheck FILE");
  if (int rc = crypto::registerEncryptingVfs(); rc != SQLITE_OK) return fail(sqlite3_errstr(rc));
  const std::string uri = store::databaseURI(argv[1], store::DBKey(store::MachineFingerprint()));
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close_v2(db);
    return fail(why);
  }
  std::string verdict;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      verdict += verdict.empty() ? "" : "; ";
      verdict += t ? t : "";
    }
  }
  sqlite3_finalize(st);
  auto count = [db](const char* sql) {
    sqlite3_stmt* q = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
      n = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    return n;
  };
  const int entries = count("SELECT count(*) FROM sqlite_schema");
  const int repairs = count("SELECT count(*) FROM repairs");
  const int outbox = count("SELECT count(*) FROM outbox");
  if (verdict.empty()) verdict = sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  std::printf("integrity_check: %s\nschema entries: %d\nrepairs: %d\noutbox: %d\n", verdict.c_str(), entries, repairs,
              outbox);
  return verdict == "ok" ? 0 : 1;
}
