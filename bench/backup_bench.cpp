// One backup of a shop holding 50,000 repairs: the whole BackupAuto (read,
// encode, compress, write, rename, prune), the archive's size, and how long
// the store lock is held meanwhile, seen from another thread that keeps
// asking for the lock during the backup (its longest wait is the longest
// hold). The locked snapshot read is also timed on its own. The sizes of a
// 100,000-repair archive's entries are what the restore's caps are set from
// (backup/archive_reader.h).
//
//   build/bench/backup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "seed_repairs.h"
#include <memory>
#include <thread>

#include "backup/backup.h"
#include "backup/archive_reader.h"
#include "backup/zip_reader.h"
#include "json/codec.h"
#include "domain/repair_record.h"
#include "domain/repairs.h"
#include "store/sql.h"
#include "store/store.h"
#include "base/times.h"
#include "domain/open_shop.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";
constexpr int kRepairs = 50000;

struct Shop {
  std::filesystem::path dir;
  std::shared_ptr<norvane::store::Store> store;

  explicit Shop(int repairs = kRepairs) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-backup-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    store = *norvane::domain::OpenShop((dir / "norvane.db").string(), kKey);
    seed(repairs);
  }
  ~Shop() {
    store->Close();
    std::filesystem::remove_all(dir);
  }

  // Records shaped as intake writes them, a few payments and costs each, in
  // one transaction; one in twenty deleted.
  void seed(int n) {
    norvane::bench::seedRepairs(*store, n, 20);
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

void BM_BackupOf50000Repairs(benchmark::State& state) {
  Shop& s = shop();
  const std::string out = (s.dir / "Sauvegardes").string();
  double longestWaitMs = 0, bytes = 0;
  for (auto _ : state) {
    std::atomic<bool> running{true};
    double longest = 0;
    std::thread prober([&] {
      while (running.load()) {
        const auto asked = Clock::now();
        { auto held = s.store->lock(); }
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        longest = std::max(longest, waited);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    auto written = norvane::backup::BackupAuto(*s.store, out);
    running = false;
    prober.join();
    if (!written) {
      state.SkipWithError(written.error().text.c_str());
      break;
    }
    bytes = static_cast<double>(std::filesystem::file_size(*written));
    longestWaitMs = std::max(longestWaitMs, longest);
  }
  state.counters["archive_MB"] = bytes / (1024.0 * 1024.0);
  state.counters["lock_held_ms"] = longestWaitMs;
}
BENCHMARK(BM_BackupOf50000Repairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LockedSnapshotOf50000Repairs(benchmark::State& state) {
  Shop& s = shop();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto snap = norvane::backup::ReadSnapshot(*s.store);
    if (!snap) {
      state.SkipWithError(snap.error().text.c_str());
      break;
    }
    rows = snap->rows.size();
    benchmark::DoNotOptimize(snap);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LockedSnapshotOf50000Repairs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest shop the program is sized for: the entries' sizes as written,
// the largest record and the most JSON values one record holds. Timed only
// to have a loop; the counters are the point.
void BM_EntrySizesOf100000Repairs(benchmark::State& state) {
  Shop s(100000);
  const std::string out = (s.dir / "Sauvegardes").string();
  double dataBytes = 0, metaBytes = 0, archiveBytes = 0, largestRecord = 0, mostValues = 0;
  for (auto _ : state) {
    auto written = norvane::backup::BackupAuto(*s.store, out);
    if (!written) {
      state.SkipWithError(written.error().text.c_str());
      return;
    }
    auto bytes = norvane::backup::readFileBytes(*written, std::size_t{1} << 31);
    auto entries = bytes ? norvane::backup::readZipDirectory(*bytes) : std::unexpected(bytes.error());
    if (!entries) {
      state.SkipWithError(entries.error().text.c_str());
      return;
    }
    archiveBytes = static_cast<double>(bytes->size());
    for (const auto& e : *entries) (e.name == "data.bin" ? dataBytes : metaBytes) = static_cast<double>(e.size);
  }
  auto snap = norvane::backup::ReadSnapshot(*s.store);
  if (snap) {
    for (const std::string& row : snap->rows) {
      largestRecord = std::max(largestRecord, static_cast<double>(row.size()));
      // Values as the restore counts them: one per value opened or
      // separated, outside strings.
      double values = 1;
      bool inString = false;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (inString) {
          if (c == '\\') ++i;
          else if (c == '"') inString = false;
        } else if (c == '"') {
          inString = true;
        } else if (c == ',' || c == ':' || c == '[' || c == '{') {
          ++values;
        }
      }
      mostValues = std::max(mostValues, values);
    }
  }
  state.counters["data_bin_MB"] = dataBytes / (1024.0 * 1024.0);
  state.counters["meta_json_B"] = metaBytes;
  state.counters["archive_MB"] = archiveBytes / (1024.0 * 1024.0);
  state.counters["largest_record_B"] = largestRecord;
  state.counters["most_values_in_a_record"] = mostValues;
}
BENCHMARK(BM_EntrySizesOf100000Repairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
