// norvane-dbtool: looks into an encrypted shop database without changing it.
//
//   norvane-dbtool --hexkey KEY FILE SQL
//   norvane-dbtool --hexkey-file KEYFILE FILE SQL
//
// Opens FILE read-only through the encrypting VFS under KEY (64 hex digits),
// given on the command line or read from KEYFILE ("-" for standard input;
// white space around the digits is ignored). The key file keeps the key out
// of the process list, where any user of the PC can read a command line.
// runs SQL and prints each result row as one JSON array per line (integers
// and reals as numbers, text as strings, NULL as null, blobs as hex strings).
// Any failure prints one line "norvane-dbtool: <reason>" on standard error
// and exits 1.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "crypto/encrypting_vfs.h"
#include "crypto/primitives.h"
#include "platform/library_search.h"
#include "platform/utf8_path.h"
#include "store/store.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "norvane-dbtool: %s\n", why.c_str());
  return 1;
}

nlohmann::json cell(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(st, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
      auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
      return norvane::crypto::toHex({p, n});
    }
    default: {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
  }
}

constexpr char kUsage[] = "usage: norvane-dbtool --hexkey KEY FILE SQL | --hexkey-file KEYFILE FILE SQL";

// A key file holds a few dozen bytes; anything far larger is not one.
constexpr std::size_t kMaxKeyFile = 4096;

// The key file's text without surrounding white space, or nothing when it
// cannot be read.
std::optional<std::string> readKeyFile(const std::string& path) {
  std::string text;
  auto take = [&](std::istream& in) {
    // The stream library reports a read error (a folder, a device) by
    // throwing from inside the iterator.
    try {
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      return false;
    }
    return !in.bad();
  };
  if (path == "-") {
    if (!take(std::cin)) return std::nullopt;
  } else {
    std::ifstream in(norvane::platform::utf8Path(path), std::ios::binary);
    if (!in || !take(in)) return std::nullopt;
  }
  if (text.size() > kMaxKeyFile) return std::string();  // refused as not 64 digits
  const char* space = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  norvane::platform::loadLibrariesFromSystemOnly();
  if (argc != 5) return fail(kUsage);
  std::string key;
  if (std::strcmp(argv[1], "--hexkey") == 0) {
    key = argv[2];
  } else if (std::strcmp(argv[1], "--hexkey-file") == 0) {
    auto read = readKeyFile(argv[2]);
    if (!read) return fail(std::string("cannot read the key file: ") + argv[2]);
    key = std::move(*read);
  } else {
    return fail(kUsage);
  }
  const std::string file = argv[3], sql = argv[4];
  norvane::crypto::Bytes raw;
  if (!norvane::crypto::fromHex(key, raw) || raw.size() != 32)
    return fail("the key must be 64 hexadecimal digits");
  if (int rc = norvane::crypto::registerEncryptingVfs(); rc != SQLITE_OK)
    return fail(sqlite3_errstr(rc));

  sqlite3* db = nullptr;
  const std::string uri = norvane::store::databaseURI(file, key) + "&mode=ro";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return fail(msg + ": " + file);
  }
  sqlite3_busy_timeout(db, 5000);

  int status = 0;
  const char* rest = sql.c_str();
  while (rest && *rest) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &st, &rest) != SQLITE_OK) {
      status = fail(sqlite3_errmsg(db));
      break;
    }
    if (!st) continue;  // white space or a comment
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      nlohmann::json row = nlohmann::json::array();
      for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(cell(st, i));
      std::printf("%s\n", row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    if (rc != SQLITE_DONE) status = fail(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (status) break;
  }
  sqlite3_close_v2(db);
  return status;
}
