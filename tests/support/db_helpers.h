// Small helpers for tests that look into databases directly.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace norvane::testing {

// A key that is not any machine's.
inline const std::string kTestKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";
inline const std::string kOtherKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Rows of a query as text cells ("NULL" for null), one vector per row.
std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql);

// Opens path through the encrypting VFS under hexKey (URI form).
sqlite3* openEncrypted(const std::string& path, const std::string& hexKey, int flags);

// Every whole block of a file the encrypting VFS wrote under hexKey (the
// database, its -wal or a journal), deciphered; empty when the file is
// missing or empty.
std::string decipheredFile(const std::string& path, const std::string& hexKey);

}  // namespace norvane::testing
