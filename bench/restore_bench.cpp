// Reading a backup of a shop holding 50,000 repairs back: readArchive over
// the archive's bytes (ZIP structure, inflate, CRC, JSON decoding and the
// checks of every record), and the whole restore of it into a new store
// (the check, then the one transaction that writes every row and queues it),
// also for the largest shop the program is sized for, 100,000 repairs. The
// archives are written once, by the program's own backup of a seeded
// store, and their bytes kept for every benchmark here; the file read is
// not timed. peak_MB is how far the process's resident memory rose above
// where it stood before (Linux: VmHWM, reset through clear_refs).
//
//   build/bench/restore_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "backup/archive_reader.h"
#include "backup/backup.h"
#include "backup/restore.h"
#include "seed_repairs.h"
#include "store/store.h"
#include "domain/open_shop.h"

namespace {

const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";
constexpr int kRepairs = 50000;

// A seeded shop (one repair in twenty deleted) and the bytes of its backup.
struct Archive {
  std::filesystem::path dir;
  std::string bytes;
  std::string error;

  explicit Archive(int repairs) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-restore-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    auto store = norvane::domain::OpenShop((dir / "norvane.db").string(), kKey);
    if (!store) {
      error = store.error().text;
      return;
    }
    norvane::bench::seedRepairs(**store, repairs, 20);
    const std::string path = (dir / "norvane-2026-03-02.nrvbak").string();
    if (auto st = norvane::backup::writeBackup(**store, path); !st) {
      error = st.error().text;
    } else if (auto read = norvane::backup::readFileBytes(path, std::size_t{1} << 31); !read) {
      error = read.error().text;
    } else {
      bytes = std::move(*read);
    }
    (*store)->Close();
  }
  ~Archive() { std::filesystem::remove_all(dir); }
};

const Archive& archive(int repairs = kRepairs) {
  static std::map<int, std::unique_ptr<Archive>> made;
  auto& a = made[repairs];
  if (!a) a = std::make_unique<Archive>(repairs);
  return *a;
}

// The process's resident peak in kB ("VmHWM"), and a reset of it to now.
long peakKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
long residentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void readArchiveOf(benchmark::State& state, int want) {
  const Archive& a = archive(want);
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  std::size_t repairs = 0;
  const long before = residentKb();
  resetPeak();
  for (auto _ : state) {
    auto bundle = norvane::backup::readArchive(a.bytes);
    if (!bundle) {
      state.SkipWithError(bundle.error().text.c_str());
      break;
    }
    repairs = bundle->Repairs.size();
    benchmark::DoNotOptimize(bundle);
  }
  if (repairs != static_cast<std::size_t>(want)) state.SkipWithError("the archive does not hold every repair");
  state.counters["archive_MB"] = static_cast<double>(a.bytes.size()) / (1024.0 * 1024.0);
  state.counters["repairs"] = static_cast<double>(repairs);
  state.counters["peak_MB"] = static_cast<double>(peakKb() - before) / 1024.0;
}

void BM_ReadArchiveOf50000Repairs(benchmark::State& state) { readArchiveOf(state, kRepairs); }
BENCHMARK(BM_ReadArchiveOf50000Repairs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadArchiveOf100000Repairs(benchmark::State& state) { readArchiveOf(state, 100000); }
BENCHMARK(BM_ReadArchiveOf100000Repairs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new PC: an empty store, so no safety archive is written first.
void restoreIntoANewStore(benchmark::State& state, int repairs) {
  const Archive& a = archive(repairs);
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  int run = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto path = a.dir / ("restored-" + std::to_string(run++) + ".db");
    auto store = norvane::domain::OpenShop(path.string(), kKey);
    if (!store) {
      state.SkipWithError(store.error().text.c_str());
      break;
    }
    const long before = residentKb();
    resetPeak();
    state.ResumeTiming();
    auto done = norvane::backup::RestoreArchive(**store, a.bytes, (a.dir / "Sauvegardes").string());
    state.PauseTiming();
    peak = std::max(peak, static_cast<double>(peakKb() - before) / 1024.0);
    if (!done || done->repairs != repairs || !done->safety.empty()) {
      state.SkipWithError(done ? "not every repair restored" : done.error().text.c_str());
      break;
    }
    (*store)->Close();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
}

void BM_RestoreArchiveOf50000RepairsIntoANewStore(benchmark::State& state) { restoreIntoANewStore(state, kRepairs); }
BENCHMARK(BM_RestoreArchiveOf50000RepairsIntoANewStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RestoreArchiveOf100000RepairsIntoANewStore(benchmark::State& state) { restoreIntoANewStore(state, 100000); }
BENCHMARK(BM_RestoreArchiveOf100000RepairsIntoANewStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
