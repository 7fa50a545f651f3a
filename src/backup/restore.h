// Putting a backup back: restoring one archive, from the backup folder
// (listed by archive_list.h) or from bytes picked anywhere (a USB key,
// another PC). The archive is checked whole before anything changes; then,
// unless the store holds no repair, the current state is written to a
// safety archive of its own name (SafetyBackup), which no later backup
// replaces; then the store's records become the archive's in one
// transaction.
#pragma once

#include <cstdint>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/archive_list.h"
#include "backup/backup.h"
#include "base/error.h"
#include "store/store.h"

namespace norvane::backup {

// The largest archive taken in: far beyond years of a shop's history.
inline constexpr std::size_t kMaxRestoreBytes = std::size_t{256} << 20;

// One restore at a time: whoever restores holds the gate from before it
// reads its archive until the store holds the new records; another restore
// meanwhile is refused ("RESTORE_RUNNING") without reading or writing
// anything. Safe from any thread.
class RestoreGate {
 public:
  // The gate held, until destroyed.
  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_) gate_->held_.store(false);
    }

   private:
    friend class RestoreGate;
    explicit Pass(RestoreGate* gate) : gate_(gate) {}
    RestoreGate* gate_;
  };

  // A pass, or none while another is out.
  std::optional<Pass> tryEnter() {
    bool free = false;
    if (!held_.compare_exchange_strong(free, true)) return std::nullopt;
    return Pass(this);
  }
  // Whether a pass is out (for tests that wait on a running restore).
  bool held() const { return held_.load(); }

 private:
  std::atomic<bool> held_{false};
};

struct RestoreOutcome {
  std::int64_t repairs = 0;
  std::string safety;  // the safety archive's file name, or empty
};

// Checks the archive whole, writes the safety archive in backupFolder when
// the store holds a repair, then replaces the store's records. Callers
// that may restore concurrently go through one RestoreGate. Errors:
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
