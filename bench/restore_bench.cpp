// Reading a backup of a shop holding 50,000 repairs back: readArchive over
// the archive's bytes (ZIP structure, inflate, CRC, JSON decoding and the
// checks of every record), and the whole restore of it into a new store
// (the check, then the one transaction that writes every row and queues it). The archive is written once, by the program's
// own backup of a seeded store, and its bytes are kept for every benchmark
// here; the file read is not timed.
//
//   build/bench/restore_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "backup/archive_reader.h"
#include "backup/backup.h"
#include "backup/restore.h"
#include "seed_repairs.h"
#include "store/store.h"

namespace {

const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";
constexpr int kRepairs = 50000;

// A seeded shop (one repair in twenty deleted) and the bytes of its backup.
struct Archive {
  std::filesystem::path dir;
  std::string bytes;
  std::string error;

  Archive() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-restore-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    auto store = norvane::store::OpenStore((dir / "norvane.db").string(), kKey);
    if (!store) {
      error = store.error().text;
      return;
    }
    norvane::bench::seedRepairs(**store, kRepairs, 20);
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

const Archive& archive() {
  static Archive a;
  return a;
}

void BM_ReadArchiveOf50000Repairs(benchmark::State& state) {
  const Archive& a = archive();
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  std::size_t repairs = 0;
  for (auto _ : state) {
    auto bundle = norvane::backup::readArchive(a.bytes);
    if (!bundle) {
      state.SkipWithError(bundle.error().text.c_str());
      break;
    }
    repairs = bundle->Repairs.size();
    benchmark::DoNotOptimize(bundle);
  }
  if (repairs != kRepairs) state.SkipWithError("the archive does not hold every repair");
  state.counters["archive_MB"] = static_cast<double>(a.bytes.size()) / (1024.0 * 1024.0);
  state.counters["repairs"] = static_cast<double>(repairs);
}
BENCHMARK(BM_ReadArchiveOf50000Repairs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new PC: an empty store, so no safety archive is written first.
void BM_RestoreArchiveOf50000RepairsIntoANewStore(benchmark::State& state) {
  const Archive& a = archive();
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto path = a.dir / ("restored-" + std::to_string(run++) + ".db");
    auto store = norvane::store::OpenStore(path.string(), kKey);
    if (!store) {
      state.SkipWithError(store.error().text.c_str());
      break;
    }
    state.ResumeTiming();
    auto done = norvane::backup::RestoreArchive(**store, a.bytes, (a.dir / "Sauvegardes").string());
    state.PauseTiming();
    if (!done || done->repairs != kRepairs || !done->safety.empty()) {
      state.SkipWithError(done ? "not every repair restored" : done.error().text.c_str());
      break;
    }
    (*store)->Close();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RestoreArchiveOf50000RepairsIntoANewStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
