// What lies at the database's path, judged from the bytes on disk before
// SQLite may open anything. SQLite, once it reads a file it cannot decode,
// is free to delete or truncate the files beside it (a connection closing
// over an unreadable -wal removes it), so a key is proven here first and a
// file that fails is never handed to SQLite.
#pragma once

#include <string>

namespace norvane::store {

enum class DatabaseFile {
  kNew,                // nothing there yet (or an empty file with no journal)
  kOurs,               // the first block deciphers to an SQLite header under this key
  kUnreadable,         // something is there that this key does not read
  kJournalWithoutData, // the main file is missing or empty but a -wal or -journal has content
};

struct DatabaseFileProbe {
  DatabaseFile state = DatabaseFile::kNew;
  std::string detail;  // for kJournalWithoutData: the journal's path
};

// Reads at most the first block of the main file and the sizes of its
// -wal and -journal; writes nothing. An unreadable main file (no rights, a
// folder) is kUnreadable.
DatabaseFileProbe probeDatabaseFile(const std::string& path, const std::string& hexKey);

}  // namespace norvane::store
