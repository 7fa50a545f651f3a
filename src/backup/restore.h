// Putting a backup back: listing the archives of the backup folder and
// restoring one, from that folder or from bytes picked anywhere (a USB key,
// another PC). The archive is checked whole before anything changes; then,
// unless the store holds no repair, the current state is backed up like any
// day's archive (the safety archive); then the store's records become the
// archive's in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup.h"
#include "base/error.h"
#include "store/store.h"

namespace norvane::backup {

// The largest archive taken in: far beyond years of a shop's history.
inline constexpr std::size_t kMaxRestoreBytes = std::size_t{256} << 20;

struct ArchiveListing {
  std::string name;
  std::uintmax_t size = 0;
  std::string at;                       // meta.json's "at"; empty when unreadable
  std::optional<std::int64_t> repairs;  // meta.json's "repairs"; none when unreadable
};

// The archives of folder whose names the program writes, newest first.
// Empty when the folder cannot be listed.
std::vector<ArchiveListing> listArchives(const std::string& folder);

struct RestoreOutcome {
  std::int64_t repairs = 0;
  std::string safety;  // the safety archive's file name, or empty
};

// Checks the archive whole, writes the safety archive in backupFolder when
// the store holds a repair, then replaces the store's records. Errors:
// "BACKUP_INVALID: <what is wrong>" for an archive that is refused (nothing
// changed), the safety backup's own error (nothing changed), or the
// database's.
Result<RestoreOutcome> RestoreArchive(store::Store& store, std::string_view zipBytes,
                                      const std::string& backupFolder);

// restoreArchive for a bundle readArchive has already checked.
Result<RestoreOutcome> RestoreBundle(store::Store& store, const Bundle& bundle, const std::string& backupFolder);

// The archive named `name` in folder: only a name listArchives would give
// (no path, no separator); "BACKUP_NOT_FOUND" otherwise or when missing.
Result<std::string> readNamedArchive(const std::string& folder, const std::string& name);

}  // namespace norvane::backup
