#include "backup/backup.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "backup/parallel_deflate.h"
#include "backup/stored_row.h"
#include "backup/zip_writer.h"
#include "crypto/primitives.h"
#include "json/codec.h"
#include "platform/file_place.h"
#include "platform/folders.h"
#include "platform/local_time.h"
#include "platform/memory_release.h"
#include "platform/utf8_path.h"
#include "store/sql.h"
#include "base/times.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;

constexpr char kTempSuffix[] = ".tmp";
constexpr auto kStaleTemp = std::chrono::hours(24);
// Heap a backup freed below this stays with the process.
constexpr std::size_t kWorthTrimming = std::size_t{64} << 20;

// A name no other write uses: the daily task and the route may back up at
// the same moment, and each must own its temporary file.
std::string tempPathFor(const std::string& path) {
  // The random part separates processes and the counter separates calls within one. The name
  // extends the target path, so the file lies in the same folder and the final rename does not
  // cross volumes.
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

Status writeArchive(const std::string& file, const std::string& meta, const DeflatedEntry& data) {
  FileSink sink(file);
  if (!sink.open()) return sink.open();
  ZipWriter zip(sink);
  Status st = zip.add("meta.json", meta);
  if (st) st = zip.addDeflated("data.bin", data);
  if (st) st = zip.finish();
  Status closed = sink.close();
  if (!st) return st;
  return closed;
}

// The backup's own connection, in one read transaction from the first
// read to the destructor: every statement on it sees the same commit.
class SnapshotConnection {
 public:
  static Result<std::unique_ptr<SnapshotConnection>> Open(store::Store& store) {
    auto db = store.OpenReadConnection();
    if (!db) return std::unexpected(db.error());
    auto c = std::unique_ptr<SnapshotConnection>(new SnapshotConnection(*db));
    if (Status st = store::execScript(*db, "BEGIN"); !st) return std::unexpected(st.error());
    return c;
  }
  ~SnapshotConnection() {
    (void)store::execScript(db_, "COMMIT");
    sqlite3_close_v2(db_);
  }
  SnapshotConnection(const SnapshotConnection&) = delete;
  SnapshotConnection& operator=(const SnapshotConnection&) = delete;

  sqlite3* db() const { return db_; }

  // Settings as store::readSettings reads them. The first read: it fixes
  // the state every later read sees.
  domain::Settings settings() const {
    store::Statement st(db_, "SELECT data FROM settings WHERE id=1");
    if (!st.step()) return domain::Settings{};
    return domain::settingsFromJson(st.text(0));
  }

 private:
  explicit SnapshotConnection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

constexpr char kRowsInOrder[] = "SELECT data FROM repairs ORDER BY created_at ASC, rowid ASC";

std::string_view rowText(const store::Statement& st) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), 0));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), 0)))
              : std::string_view();
}

// data.bin up to the repairs' list.
std::string bundleHead(int version, const std::string& exportedAt, const domain::Settings& settings) {
  return "{\"version\":" + std::to_string(version) + ",\"exportedAt\":" + json::dump(json::Object(exportedAt)) +
         ",\"settings\":" + json::dump(domain::settingsToJson(settings)) + ",\"repairs\":";
}

std::string metaText(const std::string& at, std::int64_t repairs) {
  json::Object meta;
  meta["at"] = at;
  meta["encrypted"] = false;
  meta["format"] = "norvane-backup";
  meta["repairs"] = repairs;
  meta["version"] = 1;
  return json::dump(meta) + "\n";
}

struct Packed {
  std::string meta;
  DeflatedEntry data;
};

// The snapshot streamed into a compressed data.bin.
Result<Packed> packSnapshot(store::Store& store, const BackupProbe& probe) {
  auto conn = SnapshotConnection::Open(store);
  if (!conn) return std::unexpected(conn.error());
  const domain::Settings settings = (*conn)->settings();
  const std::string exportedAt = nowISO();
  const std::string head = bundleHead(Bundle{}.Version, exportedAt, settings);

  ParallelDeflate deflate(ParallelDeflate::defaultWorkers());
  std::int64_t kept = 0;
  {
    store::Statement st((*conn)->db(), kRowsInOrder);
    if (!st.ok()) return std::unexpected(st.error());
    std::size_t read = 0;
    std::string encoded;
    while (st.step()) {
      std::string_view row = rowText(st);
      if (!isCanonicalRepairRow(row)) {
        // The rule exportBundle follows, for the rows that need it.
        domain::Repair r = domain::scanRepair(row);
        if (r.ID.empty()) row = {};
        else row = encoded = json::dump(domain::repairToJson(r));
      }
      if (!row.empty()) {
        if (kept++ == 0) {
          deflate.append(head);
          deflate.append("[");
        } else {
          deflate.append(",");
        }
        deflate.append(row);
      }
      if (++read == probe.pauseAfterRows && probe.paused) probe.paused();
    }
    if (st.failed()) return std::unexpected(st.error());
  }
  conn->reset();  // ends the read transaction: the rest needs no database
  deflate.append(kept ? std::string("]}") : head + "null}");
  auto data = deflate.finish();
  if (!data) return std::unexpected(data.error());
  return Packed{metaText(exportedAt, kept), std::move(*data)};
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
  auto conn = SnapshotConnection::Open(store);
  if (!conn) return std::unexpected(conn.error());
  Snapshot s;
  s.settings = (*conn)->settings();
  s.exportedAt = nowISO();
  store::Statement st((*conn)->db(), kRowsInOrder);
  if (!st.ok()) return std::unexpected(st.error());
  while (st.step()) s.rows.emplace_back(rowText(st));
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
    domain::Repair r = domain::scanRepair(row);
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
  std::string out = bundleHead(b.Version, b.ExportedAt, b.Settings);
  if (b.Repairs.empty()) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t i = 0; i < b.Repairs.size(); ++i) {
      if (i) out += ',';
      out += json::dump(domain::repairToJson(b.Repairs[i]));
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::string metaJson(const Bundle& b) { return metaText(b.ExportedAt, static_cast<std::int64_t>(b.Repairs.size())); }

namespace {

bool digitsAt(std::string_view s, std::size_t from, std::size_t n) {
  if (s.size() < from + n) return false;
  for (std::size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

constexpr int kLastCopy = 999;

// "HHMMSS", then "-N" or nothing.
bool readTime(std::string_view tail, ArchiveName& out) {
  if (!digitsAt(tail, 0, 6) || twoDigits(tail, 0) > 23 || twoDigits(tail, 2) > 59 || twoDigits(tail, 4) > 59)
    return false;
  out.time = std::string(tail.substr(0, 6));
  tail.remove_prefix(6);
  if (tail.empty()) return true;
  // "-2" to "-999", no leading zero: one spelling per copy.
  if (tail.size() < 2 || tail.size() > 4 || tail[0] != '-' || tail[1] == '0' || !digitsAt(tail, 1, tail.size() - 1))
    return false;
  int copy = 0;
  for (char c : tail.substr(1)) copy = copy * 10 + (c - '0');
  if (copy < 2) return false;
  out.copy = copy;
  return true;
}

std::string twoDigitText(unsigned n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

std::optional<ArchiveName> parseArchiveName(std::string_view name) {
  constexpr std::string_view prefix = "norvane-";
  constexpr std::string_view ext = kArchiveExtension;
  if (!name.starts_with(prefix) || !name.ends_with(ext) || name.size() < prefix.size() + 10 + ext.size())
    return std::nullopt;
  std::string_view stem = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
  ArchiveName out;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? stem[i] != '-' : (stem[i] < '0' || stem[i] > '9')) return std::nullopt;
  }
  out.date = std::string(stem.substr(0, 10));
  stem.remove_prefix(10);
  if (stem.empty()) return out;
  const std::string safetyPart = std::string("-") + kSafetyMark + "-";
  if (stem.starts_with(safetyPart)) {
    out.safety = true;
    stem.remove_prefix(safetyPart.size());
  } else if (stem.starts_with('-')) {
    stem.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  if (!readTime(stem, out)) return std::nullopt;
  return out;
}

bool isArchiveName(std::string_view name) { return parseArchiveName(name).has_value(); }

bool archiveOlder(std::string_view a, std::string_view b) {
  const auto x = parseArchiveName(a), y = parseArchiveName(b);
  if (!x || !y) return a < b;
  if (x->date != y->date) return x->date < y->date;
  if (x->time != y->time) return x->time < y->time;  // "" first
  if (x->copy != y->copy) return x->copy < y->copy;
  return a < b;
}

// Zero padding makes alphabetical order the order of dates, which pruneBackups relies on. There is
// one name per day, so a second backup on the same day replaces the first.
std::string archiveName(std::chrono::year_month_day date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "norvane-%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::string(buf) + kArchiveExtension;
}

std::string archiveNameFor(const platform::LocalClock& at, bool safety, int attempt) {
  const std::string day = archiveName(at.date);
  const std::string stem = day.substr(0, day.size() - std::string_view(kArchiveExtension).size());
  if (!safety && attempt == 0) return day;
  const int copy = safety ? attempt + 1 : attempt;
  if (attempt < 0 || copy > kLastCopy) return {};
  const std::string time = twoDigitText(static_cast<unsigned>(at.time.hours().count())) +
                           twoDigitText(static_cast<unsigned>(at.time.minutes().count())) +
                           twoDigitText(static_cast<unsigned>(at.time.seconds().count()));
  std::string out = stem + "-" + (safety ? std::string(kSafetyMark) + "-" : std::string()) + time;
  if (copy > 1) out += "-" + std::to_string(copy);
  return out + kArchiveExtension;
}

namespace {

// Writes the archive into folder under the first of nameFor(first()),
// nameFor(first() + 1), ... that no file has, and returns its path; first
// is asked once the archive is written, just before it is named. Never
// replaces a file.
Result<std::string> writeNamed(store::Store& store, const fs::path& folder,
                               const std::function<std::string(int)>& nameFor, const std::function<int()>& first,
                               const BackupProbe& probe) {
  const std::size_t freeBefore = platform::freeHeapBytes();
  Result<std::string> out = [&]() -> Result<std::string> {
    auto packed = packSnapshot(store, probe);
    if (!packed) return std::unexpected(packed.error());
    const std::string firstName = platform::utf8String(folder / platform::utf8Path(nameFor(0)));
    const std::string temp = tempPathFor(firstName);
    std::error_code ec;
    if (Status written = writeArchive(temp, packed->meta, packed->data); !written) {
      fs::remove(platform::utf8Path(temp), ec);
      return std::unexpected(written.error());
    }
    const int from = first();
    for (int attempt = from;; ++attempt) {
      const std::string name = nameFor(attempt);
      if (name.empty()) {
        fs::remove(platform::utf8Path(temp), ec);
        return err(attempt == from + 1 ? platform::utf8String(folder / platform::utf8Path(nameFor(from))) +
                                             ": a file of that name exists"
                                       : "every name for a new archive like " + firstName + " is taken");
      }
      const std::string path = platform::utf8String(folder / platform::utf8Path(name));
      Status placed = platform::renameNoReplace(temp, path);
      if (placed) return path;
      if (placed.error().text == platform::kNameTaken) continue;  // a file, a folder, or another backup
      fs::remove(platform::utf8Path(temp), ec);
      return err("rename " + temp + " " + path + ": " + placed.error().text);
    }
  }();
  // What the backup freed stays mapped otherwise; a little is not worth
  // trimming (see releaseFreedMemory), and streaming keeps it little.
  if (platform::freeHeapBytes() >= freeBefore + kWorthTrimming) platform::releaseFreedMemory();
  return out;
}

// The try a new archive written at `at` starts from, so that names sort in
// the order archives were made, both kinds together: the day's name only
// while the folder holds no archive of that day, and a copy number past
// every archive of the same second. A folder that cannot be listed gives
// the first try; taken names are passed over anyway.
int firstAttempt(const fs::path& folder, const platform::LocalClock& at, bool safety) {
  const std::string timed = archiveNameFor(at, false, 1);
  const auto mine = parseArchiveName(timed);
  bool dayTaken = false;
  int lastCopy = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto n = parseArchiveName(platform::utf8String(it->path().filename()));
    if (!n || n->date != mine->date) continue;
    dayTaken = true;
    if (n->time == mine->time) lastCopy = std::max(lastCopy, n->copy);
  }
  // Ordinary: try 0 is the day's name, try k >= 1 copy k; safety: try k is copy k + 1.
  if (safety) return lastCopy;
  if (!dayTaken) return 0;
  return lastCopy + 1;
}

Result<std::string> backupInto(store::Store& store, const std::string& dir, bool safety) {
  if (Status st = makeFolder(dir); !st) return std::unexpected(st.error());
  std::error_code ec;
  fs::path folder = fs::absolute(platform::utf8Path(dir), ec);
  if (ec) folder = platform::utf8Path(dir);
  // One moment for every name tried: the copies of one second stay together.
  const platform::LocalClock at = platform::localClock(std::chrono::system_clock::now());
  auto path = writeNamed(
      store, folder, [&](int attempt) { return archiveNameFor(at, safety, attempt); },
      [&] { return firstAttempt(folder, at, safety); }, {});
  if (!path) return std::unexpected(path.error());
  pruneBackups(dir, Keep{}, platform::utf8String(platform::utf8Path(*path).filename()));
  if (!fs::is_regular_file(platform::utf8Path(*path), ec))
    return err("the archive " + *path + " is gone after pruning the backup folder");
  return path;
}

}  // namespace

Status writeBackup(store::Store& store, const std::string& path, const BackupProbe& probe) {
  const fs::path target = platform::utf8Path(path);
  const std::string name = platform::utf8String(target.filename());
  auto written = writeNamed(
      store, target.parent_path(), [&](int attempt) { return attempt ? std::string() : name; }, [] { return 0; },
      probe);
  if (!written) return std::unexpected(written.error());
  return {};
}

void pruneBackups(const std::string& dir, Keep keep, const std::string& spare) {
  std::error_code ec;
  fs::directory_iterator it(platform::utf8Path(dir), ec);
  if (ec) return;
  std::vector<std::string> ordinary, safety;
  std::vector<fs::path> staleTemps;
  std::optional<bool> spareIsSafety;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;  // a partial list could make a newer archive look like the oldest
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    const std::string name = platform::utf8String(it->path().filename());
    if (const auto parsed = parseArchiveName(name)) {
      if (name == spare) spareIsSafety = parsed->safety;
      else (parsed->safety ? safety : ordinary).push_back(name);
    } else if (isBackupTemp(name)) {
      std::error_code timeError;
      const auto written = it->last_write_time(timeError);
      if (!timeError && now - written > kStaleTemp) staleTemps.push_back(it->path());
    }
  }
  if (ec) return;
  for (const fs::path& p : staleTemps) fs::remove(p, ec);
  // Each kind by its own rule: a run of restores never costs a day's
  // archive, nor a run of starts a safety archive.
  auto prune = [&](std::vector<std::string>& names, std::size_t kept, bool spareHere) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return archiveOlder(a, b); });
    if (spareHere && kept > 0) --kept;  // the spared archive counts among the kept ones
    if (names.size() <= kept) return;
    for (std::size_t i = 0; i < names.size() - kept; ++i)
      fs::remove(platform::utf8Path(dir) / platform::utf8Path(names[i]), ec);  // a file left behind is retried next time
  };
  prune(ordinary, keep.ordinary, spareIsSafety == false);
  prune(safety, keep.safety, spareIsSafety == true);
}

Result<std::string> BackupAuto(store::Store& store, const std::string& dir) { return backupInto(store, dir, false); }

Result<std::string> SafetyBackup(store::Store& store, const std::string& dir) { return backupInto(store, dir, true); }

DailyBackup::DailyBackup(std::shared_ptr<store::Store> store, std::function<std::string()> folder,
                         Options options)
    : store_(std::move(store)), folder_(std::move(folder)), options_(std::move(options)) {
  if (!options_.steadyNow) options_.steadyNow = [] { return std::chrono::steady_clock::now(); };
  if (!options_.wallNow) options_.wallNow = [] { return std::chrono::system_clock::now(); };
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

DailyBackup::~DailyBackup() { Stop(); }

void DailyBackup::Stop() {
  thread_.request_stop();
  // A second call finds nothing left to join. On the backup thread itself the stop is only
  // requested, since a thread cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::uint64_t DailyBackup::runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

void DailyBackup::nudge() {
  {
    std::lock_guard lock(mu_);
    nudged_ = true;
  }
  cv_.notify_all();
}

std::uint64_t DailyBackup::waits() const {
  std::lock_guard lock(mu_);
  return waits_;
}

void DailyBackup::run(std::stop_token stop) {
  using std::chrono::steady_clock;
  while (!stop.stop_requested()) {
    (void)BackupAuto(*store_, folder_());
    {
      std::lock_guard lock(mu_);
      ++runs_;
    }
    // The period counts on both clocks and the first to reach it wins: the
    // steady clock stands still while the PC sleeps, the wall clock can be
    // set back.
    const auto steadyFrom = options_.steadyNow();
    const auto wallFrom = options_.wallNow();
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      const auto steadyLeft = options_.period - (options_.steadyNow() - steadyFrom);
      if (steadyLeft <= steady_clock::duration::zero() || options_.wallNow() - wallFrom >= options_.period)
        break;
      const auto wait = std::min<steady_clock::duration>(steadyLeft, options_.recheck);
      ++waits_;
      cv_.wait_for(lock, stop, wait, [this] { return nudged_; });
      nudged_ = false;
    }
  }
}

}  // namespace norvane::backup
