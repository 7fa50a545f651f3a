// Backup archives of the shop's data in the backup folder, each a ZIP of
// "meta.json" and "data.bin" (the settings and every stored repair, deleted
// ones included). Written at start, every 24 hours and on demand (the
// ordinary archives, the 30 newest kept), and before a restore replaces
// the store's records (the safety archives, the 10 newest kept). No backup
// ever replaces a file: each gets a name no file has yet.
//
// The snapshot is read on a connection of the backup's own, in one read
// transaction: one committed state, read without the store lock, so
// requests and saves go on meanwhile. Rows the program wrote itself go into
// data.bin as stored; only other rows are decoded and encoded again.
// data.bin is compressed in chunks on a few threads as the rows are read:
// its text is never held whole, only its compressed pieces.
// Backups may run on several threads at once: each writes its own
// temporary file and takes its own name. Access secrets (the PIN verifier,
// the cloud token) live in the key-value table, which is never read here,
// so they never reach an archive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/local_time.h"
#include "domain/repair_record.h"
#include "domain/settings.h"
#include "store/store.h"

namespace norvane::backup {

inline constexpr std::size_t kKeepArchives = 30;        // ordinary archives
inline constexpr std::size_t kKeepSafetyArchives = 10;  // safety archives
inline constexpr char kArchiveExtension[] = ".nrvbak";
inline constexpr char kSafetyMark[] = "avant-restauration";

// One committed state: the settings, the time, and the stored text of every
// repair row, oldest creation first.
struct Snapshot {
  std::string exportedAt;
  domain::Settings settings;
  std::vector<std::string> rows;
};

// Reads on a connection of its own (Store::OpenReadConnection), in one read
// transaction, taking the store lock only to open it. Fails only when the
// repairs cannot be read (a closed or broken database): an archive without
// them would replace a good one.
Result<Snapshot> ReadSnapshot(store::Store& store);

struct Bundle {
  int Version = 1;
  std::string ExportedAt;
  domain::Settings Settings;
  std::vector<domain::Repair> Repairs;  // written as null when empty
};

// The snapshot decoded; a row that is not one well-formed JSON value, or
// whose record has no id, is left out.
Result<Bundle> exportBundle(store::Store& store);

// "data.bin": the bundle's JSON, members in order, no trailing newline.
std::string bundleJson(const Bundle& bundle);
// "meta.json": at, encrypted, format, repairs, version, then a newline.
std::string metaJson(const Bundle& bundle);

// The names the program gives its archives, all "norvane-" and the local
// date first:
//   norvane-YYYY-MM-DD.nrvbak          the day's first ordinary archive
//   norvane-YYYY-MM-DD-HHMMSS.nrvbak   a later one that day, by its time
//   norvane-YYYY-MM-DD-avant-restauration-HHMMSS.nrvbak   a safety archive
// and, when two archives of one kind fall in the same second, "-N" (2 to
// 999) before the extension.
struct ArchiveName {
  bool safety = false;
  std::string date;  // "YYYY-MM-DD"
  std::string time;  // "HHMMSS"; empty for the day's first ordinary archive
  int copy = 1;
};

// What a name of those forms says; nullopt for any other name (the user's).
std::optional<ArchiveName> parseArchiveName(std::string_view name);

// True for a name of those forms: the archives that are the program's own.
bool isArchiveName(std::string_view name);

// Oldest first, for two names of those forms: by date, then time (the
// day's first before any timed one), then copy, then the names' bytes.
bool archiveOlder(std::string_view a, std::string_view b);

// "norvane-YYYY-MM-DD.nrvbak".
std::string archiveName(std::chrono::year_month_day date);

// The name the attempt-th try (from 0) gives an archive written at `at`:
// for an ordinary one the day's name, then the timed name, then its copies;
// for a safety one the timed name, then its copies. Empty past the last.
std::string archiveNameFor(const platform::LocalClock& at, bool safety, int attempt);

// Points inside writeBackup where tests look in: after pauseAfterRows rows
// are read, paused is called once on the backup's thread while its read
// transaction is still open.
struct BackupProbe {
  std::size_t pauseAfterRows = 0;
  std::function<void()> paused;
};

// Writes one archive at path through a temporary file of its own in the
// same folder, then gives it that name only if no file has it: an existing
// file is never replaced (the error then says the name is taken). On any
// failure the temporary file is removed and the error returned. The
// archive holds what bundleJson would write for exportBundle's bundle,
// byte for byte. When the backup freed much memory, gives it back to the
// system (platform::releaseFreedMemory).
Status writeBackup(store::Store& store, const std::string& path, const BackupProbe& probe = {});

// How many archives of each kind pruning keeps.
struct Keep {
  std::size_t ordinary = kKeepArchives;
  std::size_t safety = kKeepSafetyArchives;
};

// Deletes the program's own archives (files named as parseArchiveName
// reads them; any other file, even with the extension, is the user's)
// beyond the newest of each kind, in archiveOlder's order; the archive
// named `spare` (a file name, for the one just written) is never deleted
// and counts among its kind's kept. Also removes temporary files of
// backups that were cut off more than a day ago. Nothing is deleted when
// the folder cannot be listed whole; a file that cannot be deleted is left.
void pruneBackups(const std::string& dir, Keep keep = {}, const std::string& spare = {});

// Creates dir (owner-only), writes an ordinary archive under a free name
// archiveNameFor gives for now (the computer's local time): the day's name
// for the day's first archive, else a timed one whose copy number comes
// after every archive of that second, so names sort in the order archives
// were made, both kinds together. Then prunes. Returns the archive's full path once it is known to exist after
// pruning, or the error of the step that failed, with nothing pruned.
Result<std::string> BackupAuto(store::Store& store, const std::string& dir);

// The same for the safety archive a restore writes first.
Result<std::string> SafetyBackup(store::Store& store, const std::string& dir);

// The daily backup: BackupAuto at once, then again each time 24 hours have
// passed since the last one finished. Results are not reported; a failed
// day is retried a day later. Runs on its own thread until destroyed or
// stopped; the program stops it at shut-down (app::Shutdown), before the
// store closes.
class DailyBackup {
 public:
  struct Options {
    std::chrono::milliseconds period = std::chrono::hours(24);
    // How often the wall clock is looked at while waiting: a PC that slept
    // through the period backs up soon after it wakes.
    std::chrono::milliseconds recheck = std::chrono::hours(1);
    // The two clocks the period counts on; the system's when empty. A test
    // that moves its own calls nudge() so the loop looks at them.
    std::function<std::chrono::steady_clock::time_point()> steadyNow;
    std::function<std::chrono::system_clock::time_point()> wallNow;
  };

  // folder gives the backup folder at each run.
  DailyBackup(std::shared_ptr<store::Store> store, std::function<std::string()> folder,
              Options options);
  DailyBackup(std::shared_ptr<store::Store> store, std::function<std::string()> folder)
      : DailyBackup(std::move(store), std::move(folder), Options{}) {}
  ~DailyBackup();
  DailyBackup(const DailyBackup&) = delete;
  DailyBackup& operator=(const DailyBackup&) = delete;

  // Ends the loop and waits for a backup in progress to finish.
  void Stop();
  // Backups attempted so far.
  std::uint64_t runs() const;
  // Makes the waiting loop look at its clocks now instead of at the next
  // recheck (or at the start of its next wait).
  void nudge();
  // How many times the loop has begun to wait between runs: one more than
  // seen before means it looked at its clocks and went back to waiting.
  std::uint64_t waits() const;

 private:
  void run(std::stop_token stop);

  std::shared_ptr<store::Store> store_;
  std::function<std::string()> folder_;
  Options options_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::uint64_t runs_ = 0;
  bool nudged_ = false;
  std::uint64_t waits_ = 0;
  std::jthread thread_;
};

}  // namespace norvane::backup
