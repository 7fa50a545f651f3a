/*
 * Reads databases past the program's own store layer: plain queries come back as text cells, an
 * encrypted database is opened through the encrypting VFS, and a file that VFS wrote is deciphered
 * straight from disk, without SQLite.
 */
#include "support/db_helpers.h"

#include <cstdint>
#include <span>

#include "crypto/adiantum.h"
#include "crypto/encrypting_vfs.h"
#include "crypto/primitives.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace norvane::testing {

std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* st = nullptr;
  // A statement that does not compile gives the same empty result as one without rows.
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
  crypto::registerEncryptingVfs();
  sqlite3* db = nullptr;
  std::string uri = store::databaseURI(path, hexKey);
  // The VFS has to be registered by now, since SQLite looks it up while opening. SQLITE_OPEN_URI
  // makes it parse the name as a URI.
  if (sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed.
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

std::string decipheredFile(const std::string& path, const std::string& hexKey) {
  std::string bytes = readFileBytes(path);
  crypto::Bytes key;
  crypto::fromHex(hexKey, key);
  crypto::Adiantum cipher(std::span<const std::uint8_t, 32>(key.data(), 32));
  // A trailing piece shorter than a block stays as it was read.
  for (std::size_t off = 0; off + crypto::kVfsBlockSize <= bytes.size(); off += crypto::kVfsBlockSize) {
    std::uint8_t tweak[8] = {};
    // The tweak is the block's file offset in little-endian order: offset 4096 gives 00 10 and
    // then six zero bytes.
    for (int i = 0; i < 8; ++i) tweak[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(off) >> (8 * i));
    cipher.decrypt(reinterpret_cast<std::uint8_t*>(bytes.data() + off), crypto::kVfsBlockSize, tweak, 8);
  }
  return bytes;
}

}  // namespace norvane::testing
