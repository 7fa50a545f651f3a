// The repair record's codec over the rows of a shop of 100,000 live repairs
// (bench/seed_repairs.h's realistic shape): the fast row reader as the model
// loads (lines for the model only) and whole, the document reader it falls
// back to, the encoder, and the backup's check that a row goes in as
// stored. The rows are read once, untimed; each iteration walks all of them
// on one thread.
//
//   build/bench/record_codec_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup/stored_row.h"
#include "json/codec.h"
#include "seed_repairs.h"
#include "domain/repair_record.h"
#include "domain/open_shop.h"
#include "domain/repair_row.h"
#include "store/sql.h"
#include "store/store.h"

namespace {

const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

const std::vector<std::string>& rows() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-codec-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    auto store = norvane::domain::OpenShop((dir / "norvane.db").string(), kKey);
    if (store) {
      norvane::bench::seedShop(**store, norvane::bench::ShopShape{});
      norvane::store::Store::Held held = (*store)->lock();
      norvane::store::Statement st(held.db(), "SELECT data FROM repairs WHERE deleted=0");
      while (st.step()) out.emplace_back(st.text(0));
    }
    if (store) (*store)->Close();
    std::filesystem::remove_all(dir);
    return out;
  }();
  return all;
}

template <class Walk>
void overRows(benchmark::State& state, Walk walk) {
  const auto& all = rows();
  if (all.empty()) {
    state.SkipWithError("no rows were seeded");
    return;
  }
  for (auto _ : state)
    for (const std::string& row : all) walk(row);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

void BM_RowReaderForModel(benchmark::State& state) {
  overRows(state, [](const std::string& row) {
    auto r = norvane::domain::readStoredRow(row, norvane::domain::RowLines::kForModel);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_RowReaderForModel)->Unit(benchmark::kMillisecond);

void BM_RowReaderWhole(benchmark::State& state) {
  overRows(state, [](const std::string& row) {
    auto r = norvane::domain::readStoredRow(row);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_RowReaderWhole)->Unit(benchmark::kMillisecond);

void BM_DocumentReader(benchmark::State& state) {
  overRows(state, [](const std::string& row) {
    auto r = norvane::domain::scanRepair(row);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_DocumentReader)->Unit(benchmark::kMillisecond);

void BM_Encoder(benchmark::State& state) {
  std::vector<norvane::domain::Repair> records;
  for (const std::string& row : rows()) records.push_back(norvane::domain::decodeStoredRow(row));
  std::size_t i = 0;
  overRows(state, [&](const std::string&) {
    std::string text = norvane::json::dump(norvane::domain::repairToJson(records[i++ % records.size()]));
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_Encoder)->Unit(benchmark::kMillisecond);

void BM_CanonicalRowCheck(benchmark::State& state) {
  overRows(state, [](const std::string& row) {
    bool ok = norvane::backup::isCanonicalRepairRow(row);
    benchmark::DoNotOptimize(ok);
  });
}
BENCHMARK(BM_CanonicalRowCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
