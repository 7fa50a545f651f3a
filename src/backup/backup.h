// Dated backup archives of the shop's data: "norvane-YYYY-MM-DD.nrvbak" in
// the backup folder, a ZIP of "meta.json" and "data.bin" (the settings and
// every stored repair, deleted ones included). Written at start, every 24
// hours and on demand; the 30 most recent are kept.
//
// The snapshot is read on a connection of the backup's own, in one read
// transaction: one committed state, read without the store lock, so
// requests and saves go on meanwhile. Rows the program wrote itself go into
// data.bin as stored; only other rows are decoded and encoded again.
// data.bin is compressed in chunks on a few threads and never held whole.
// Backups may run on several threads at once: each writes its own
// temporary file. Access secrets (the PIN verifier, the cloud token) live in
// the key-value table, which is never read here, so they never reach an
// archive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "store/repair_record.h"
#include "store/settings.h"
#include "store/store.h"

namespace norvane::backup {

inline constexpr std::size_t kKeepArchives = 30;
inline constexpr char kArchiveExtension[] = ".nrvbak";

// One committed state: the settings, the time, and the stored text of every
// repair row, oldest creation first.
struct Snapshot {
  std::string exportedAt;
  store::Settings settings;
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
  store::Settings Settings;
  std::vector<store::Repair> Repairs;  // written as null when empty
};

// The snapshot decoded; a row that is not one well-formed JSON value, or
// whose record has no id, is left out.
Result<Bundle> exportBundle(store::Store& store);

// "data.bin": the bundle's JSON, members in order, no trailing newline.
std::string bundleJson(const Bundle& bundle);
// "meta.json": at, encrypted, format, repairs, version, then a newline.
std::string metaJson(const Bundle& bundle);

// "norvane-YYYY-MM-DD.nrvbak".
std::string archiveName(std::chrono::year_month_day date);

// True for a name of that form: the archives that are the program's own.
bool isArchiveName(std::string_view name);

// Points inside writeBackup where tests look in: after pauseAfterRows rows
// are read, paused is called once on the backup's thread while its read
// transaction is still open.
struct BackupProbe {
  std::size_t pauseAfterRows = 0;
  std::function<void()> paused;
};

// Writes one archive at path through a temporary file of its own in the
// same folder, renamed into place (replacing an archive of that name). On
// any failure the temporary file is removed and the error returned. The
// archive holds what bundleJson would write for exportBundle's bundle,
// byte for byte. When the backup freed much memory, gives it back to the
// system (platform::releaseFreedMemory).
Status writeBackup(store::Store& store, const std::string& path, const BackupProbe& probe = {});

// Deletes the program's own archives (files named as archiveName names
// them; any other file, even with the extension, is the user's) beyond the
// `keep` last in byte order of their names, which is date order; the
// archive named `spare` (a file name, for the one just written) is never
// deleted. Also removes temporary files of backups that were cut off more
// than a day ago. Nothing is deleted when the folder cannot be listed
// whole; a file that cannot be deleted is left.
void pruneBackups(const std::string& dir, std::size_t keep, const std::string& spare = {});

// Creates dir (owner-only), writes today's archive (the computer's local
// date) and prunes to 30. Returns the archive's full path once it is known
// to exist after pruning, or the error of the step that failed, with
// nothing pruned.
Result<std::string> BackupAuto(store::Store& store, const std::string& dir);

// The daily backup: BackupAuto at once, then again each time 24 hours have
// passed since the last one finished. Results are not reported; a failed
// day is retried a day later. Runs on its own thread until destroyed or
// stopped (the program does neither; tests do).
class DailyBackup {
 public:
  struct Options {
    std::chrono::milliseconds period = std::chrono::hours(24);
    // How often the wall clock is looked at while waiting: a PC that slept
    // through the period backs up soon after it wakes.
    std::chrono::milliseconds recheck = std::chrono::hours(1);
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

 private:
  void run(std::stop_token stop);

  std::shared_ptr<store::Store> store_;
  std::function<std::string()> folder_;
  Options options_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::uint64_t runs_ = 0;
  std::jthread thread_;
};

}  // namespace norvane::backup
