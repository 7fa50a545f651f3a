// A database this PC's key cannot read (a new system board, Windows
// reinstalled, the data folder carried from another PC): found before
// anything opens it, and, at the user's word only, moved aside whole so
// that a backup can be restored into a new one.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace norvane::app {

// The database's path when a file is there that the machine key does not
// read, or a -wal or -journal with content stands beside a missing one;
// nothing otherwise. Reads, never writes.
std::optional<std::string> unreadableDatabase(const std::string& path, const std::string& hexKey);

// Moves the database file and its -wal, -shm and -journal (those present)
// into a new folder beside them, "norvane-illisible-YYYY-MM-DD" (local
// date; "-2", "-3"... when taken). Moved, never copied then deleted: on
// any failure the files already moved are put back and the error returned.
// Returns the folder.
Result<std::string> setAsideDatabase(const std::string& path);

}  // namespace norvane::app
