#include "backup/backup.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "backup/zip_writer.h"
#include "crypto/primitives.h"
#include "json/codec.h"
#include "platform/folders.h"
#include "platform/local_time.h"
#include "platform/utf8_path.h"
#include "store/sql.h"
#include "store/times.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;

constexpr char kTempSuffix[] = ".tmp";
constexpr auto kStaleTemp = std::chrono::hours(24);

// A name no other write uses: the daily task and the route may back up at
// the same moment, and each must own its temporary file.
std::string tempPathFor(const std::string& path) {
  static std::atomic<std::uint64_t> counter{0};
  crypto::Bytes raw(6);
  crypto::randomBytes(raw);
  return path + "." + crypto::toHex(raw) + std::to_string(counter.fetch_add(1)) + kTempSuffix;
}

// What tempPathFor leaves behind when a backup is cut off.
bool isBackupTemp(const std::string& name) {
  return name.starts_with("norvane-") && name.ends_with(kTempSuffix) &&
         name.find(std::string(kArchiveExtension) + ".") != std::string::npos;
}

Status writeArchive(const std::string& file, const std::string& meta, const std::string& data) {
  FileSink sink(file);
  if (!sink.open()) return sink.open();
  ZipWriter zip(sink);
  Status st = zip.add("meta.json", meta);
  if (st) st = zip.add("data.bin", data);
  if (st) st = zip.finish();
  Status closed = sink.close();
  if (!st) return st;
  return closed;
}

Status makeFolder(const std::string& dir) {
  platform::makeDirs(dir);
  std::error_code ec;
  if (fs::is_directory(platform::utf8Path(dir), ec)) return {};
  // makeDirs does not say why; asking again does.
  fs::create_directories(platform::utf8Path(dir), ec);
  if (ec) return err("mkdir " + dir + ": " + ec.message());
  if (!fs::is_directory(platform::utf8Path(dir), ec)) return err("mkdir " + dir + ": not a folder");
  return {};
}

}  // namespace

Result<Snapshot> ReadSnapshot(store::Store& store) {
  Snapshot s;
  store::Store::Held held = store.lock();
  s.exportedAt = store::nowISO();
  s.settings = store::readSettings(held);
  store::Statement st(held.db(), "SELECT data FROM repairs ORDER BY created_at ASC, rowid ASC");
  if (!st.ok()) return std::unexpected(st.error());
  while (st.step()) s.rows.push_back(st.text(0));
  if (st.failed()) return std::unexpected(st.error());
  return s;
}

Result<Bundle> exportBundle(store::Store& store) {
  auto snap = ReadSnapshot(store);
  if (!snap) return std::unexpected(snap.error());
  Bundle b;
  b.ExportedAt = std::move(snap->exportedAt);
  b.Settings = std::move(snap->settings);
  b.Repairs.reserve(snap->rows.size());
  for (const std::string& row : snap->rows) {
    store::Repair r = store::scanRepair(row);
    // A row without an id is no repair anyone can restore: an archive
    // holding it would be refused whole when read back.
    if (r.ID.empty()) continue;
    b.Repairs.push_back(std::move(r));
  }
  return b;
}

std::string bundleJson(const Bundle& b) {
  // Written piece by piece: the same text as dumping one ordered object,
  // without building a tree of every repair first.
  std::string out = "{\"version\":" + std::to_string(b.Version) +
                    ",\"exportedAt\":" + json::dump(json::Object(b.ExportedAt)) +
                    ",\"settings\":" + json::dump(store::settingsToJson(b.Settings)) + ",\"repairs\":";
  if (b.Repairs.empty()) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t i = 0; i < b.Repairs.size(); ++i) {
      if (i) out += ',';
      out += json::dump(store::repairToJson(b.Repairs[i]));
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::string metaJson(const Bundle& b) {
  json::Object meta;
  meta["at"] = b.ExportedAt;
  meta["encrypted"] = false;
  meta["format"] = "norvane-backup";
  meta["repairs"] = static_cast<std::int64_t>(b.Repairs.size());
  meta["version"] = 1;
  return json::dump(meta) + "\n";
}

bool isArchiveName(std::string_view name) {
  // "norvane-" 8, "YYYY-MM-DD" 10, the extension 7.
  constexpr std::string_view prefix = "norvane-";
  constexpr std::string_view ext = kArchiveExtension;
  if (name.size() != prefix.size() + 10 + ext.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(ext)) return false;
  const std::string_view date = name.substr(prefix.size(), 10);
  for (std::size_t i = 0; i < date.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

std::string archiveName(std::chrono::year_month_day date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "norvane-%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::string(buf) + kArchiveExtension;
}

Status writeBackup(store::Store& store, const std::string& path) {
  auto bundle = exportBundle(store);
  if (!bundle) return std::unexpected(bundle.error());
  const std::string data = bundleJson(*bundle);
  const std::string meta = metaJson(*bundle);

  const std::string temp = tempPathFor(path);
  std::error_code ec;
  if (Status st = writeArchive(temp, meta, data); !st) {
    fs::remove(platform::utf8Path(temp), ec);
    return st;
  }
  fs::rename(platform::utf8Path(temp), platform::utf8Path(path), ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(platform::utf8Path(temp), ec);
    return err("rename " + temp + " " + path + ": " + why);
  }
  return {};
}

void pruneBackups(const std::string& dir, std::size_t keep, const std::string& spare) {
  std::error_code ec;
  fs::directory_iterator it(platform::utf8Path(dir), ec);
  if (ec) return;
  std::vector<std::string> archives;
  std::vector<fs::path> staleTemps;
  bool spareSeen = false;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;  // a partial list could make a newer archive look like the oldest
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    const std::string name = platform::utf8String(it->path().filename());
    if (isArchiveName(name)) {
      if (name == spare) {
        spareSeen = true;
      } else {
        archives.push_back(name);
      }
    } else if (isBackupTemp(name)) {
      std::error_code timeError;
      const auto written = it->last_write_time(timeError);
      if (!timeError && now - written > kStaleTemp) staleTemps.push_back(it->path());
    }
  }
  if (ec) return;
  for (const fs::path& p : staleTemps) fs::remove(p, ec);
  std::sort(archives.begin(), archives.end());
  // The spared archive counts among the kept ones.
  if (spareSeen && keep > 0) --keep;
  if (archives.size() <= keep) return;
  for (std::size_t i = 0; i < archives.size() - keep; ++i)
    fs::remove(platform::utf8Path(dir) / platform::utf8Path(archives[i]), ec);  // a file left behind is retried next time
}

Result<std::string> BackupAuto(store::Store& store, const std::string& dir) {
  if (Status st = makeFolder(dir); !st) return std::unexpected(st.error());
  std::error_code ec;
  fs::path folder = fs::absolute(platform::utf8Path(dir), ec);
  if (ec) folder = platform::utf8Path(dir);
  const std::string path =
      platform::utf8String(folder / platform::utf8Path(archiveName(platform::localDate(std::chrono::system_clock::now()))));
  if (Status st = writeBackup(store, path); !st) return std::unexpected(st.error());
  pruneBackups(dir, kKeepArchives, platform::utf8String(platform::utf8Path(path).filename()));
  if (!fs::is_regular_file(platform::utf8Path(path), ec))
    return err("the archive " + path + " is gone after pruning the backup folder");
  return path;
}

DailyBackup::DailyBackup(std::shared_ptr<store::Store> store, std::function<std::string()> folder,
                         Options options)
    : store_(std::move(store)), folder_(std::move(folder)), options_(options),
      thread_([this](std::stop_token stop) { run(stop); }) {}

DailyBackup::~DailyBackup() { Stop(); }

void DailyBackup::Stop() {
  thread_.request_stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::uint64_t DailyBackup::runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

void DailyBackup::run(std::stop_token stop) {
  using std::chrono::steady_clock;
  using std::chrono::system_clock;
  while (!stop.stop_requested()) {
    (void)BackupAuto(*store_, folder_());
    {
      std::lock_guard lock(mu_);
      ++runs_;
    }
    // The period counts on both clocks and the first to reach it wins: the
    // steady clock stands still while the PC sleeps, the wall clock can be
    // set back.
    const auto steadyFrom = steady_clock::now();
    const auto wallFrom = system_clock::now();
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      const auto steadyLeft = options_.period - (steady_clock::now() - steadyFrom);
      if (steadyLeft <= steady_clock::duration::zero() || system_clock::now() - wallFrom >= options_.period)
        break;
      const auto wait = std::min<steady_clock::duration>(steadyLeft, options_.recheck);
      cv_.wait_for(lock, stop, wait, [] { return false; });
    }
  }
}

}  // namespace norvane::backup
