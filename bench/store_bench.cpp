// Inserts and reads of 10,000 repair-sized rows through the encrypting VFS,
// next to the same work on SQLite's plain default VFS. Both use the
// connection settings of the shop database (WAL, busy timeout).
//
//   build/bench/store_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "crypto/encrypting_vfs.h"
#include "store/store.h"

namespace {

// Times three workloads, each on a plain and an encrypted database: bulk insert, full scan and
// lookup by id. openDb gives both kinds the same settings, and rowId and rowData derive each row
// from its index alone, so both hold identical content. The insert benchmark makes a new file per
// iteration, while the read benchmarks share one prepared file per kind. All files live in one
// temporary directory, which main removes once the benchmarks have run.
constexpr int kRows = 10000;
const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

std::filesystem::path benchDir() {
  // Made once, on the first call; later calls return the same directory. mkdtemp replaces the X's
  // in place, hence the writable string.
  static std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-bench-XXXXXX").string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
  }();
  return dir;
}

sqlite3* openDb(const std::string& path, bool encrypted) {
  norvane::crypto::registerEncryptingVfs();
  sqlite3* db = nullptr;
  std::string uri = encrypted ? norvane::store::databaseURI(path, kKey)
                              : "file:" + path;
  // SQLITE_OPEN_URI is needed because both names are URIs, the plain one included.
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  sqlite3_busy_timeout(db, 5000);
  // WAL mode is recorded in the database file, but foreign_keys holds for one connection only, so
  // it is set at every open.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  return db;
}

// The product wraps modulo 2^32, and the odd multiplier keeps ids distinct for distinct indexes.
// Index 1 ends in 9e3779b1 and index 2 in 3c6ef362, both padded with zeros to 24 digits, so rows
// inserted in sequence land scattered across the primary key's index.
std::string rowId(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%024x", i * 2654435761u);
  return buf;
}

// About the size of a stored repair record.
std::string rowData(int i) {
  // The notes run from 100 to 299 characters depending on the index, so row sizes vary in the same
  // way in both databases.
  return "{\"id\":\"" + rowId(i) + "\",\"ref\":\"TR-" + std::to_string(1000 + i) +
         "\",\"deviceModel\":\"Samsung Galaxy A52\",\"issue1\":\"Ecran casse\",\"customerName\":\"Client " +
         std::to_string(i) + "\",\"customerPhone\":\"0551234567\",\"price\":4500,\"status\":\"DEPOSITED\"," +
         "\"payments\":[{\"id\":\"" + rowId(i + 1) + "\",\"amount\":1000,\"at\":\"2026-12-01T10:00:00Z\"}]," +
         "\"history\":[{\"status\":\"DEPOSITED\",\"at\":\"2026-12-01T10:00:00Z\"}]," +
         "\"notes\":\"" + std::string(static_cast<std::size_t>(100 + i % 200), 'n') + "\"}";
}

// Writes kRows rows, committing after every `batch` of them; batch must be at least 1, as it is
// used as a divisor. With 100, transactions open at rows 0, 100, 200 and commit at 99, 199, 299: a
// hundred commits against one for 10000.
void insertRows(sqlite3* db, int batch) {
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS repairs (id TEXT PRIMARY KEY, status TEXT NOT NULL, "
               "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, "
               "data TEXT NOT NULL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO repairs VALUES(?,?,?,?,0,?)", -1, &st, nullptr);
  for (int i = 0; i < kRows; ++i) {
    if (i % batch == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::string id = rowId(i), data = rowData(i);
    // SQLITE_TRANSIENT makes SQLite copy the text, since id and data die with this iteration; the
    // literals below outlive the statement and need no copy.
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "DEPOSITED", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, "2026-12-01T10:00:00Z", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, "2026-12-01T10:00:00Z", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 5, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
    // The second test closes a last, partial batch: with 3000, the transaction opened at row 9000
    // commits at row 9999.
    if (i % batch == batch - 1 || i == kRows - 1) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(st);
}

const char* name(bool encrypted) { return encrypted ? "adiantum" : "plain"; }

// Arg 0: 0 plain, 1 encrypted. Arg 1: rows per transaction.
void BM_Insert10k(benchmark::State& state) {
  const bool encrypted = state.range(0) == 1;
  const int batch = static_cast<int>(state.range(1));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new name per iteration, so each insert run starts from an empty database.
    std::string path = (benchDir() / ("ins-" + std::string(name(encrypted)) + std::to_string(round++) + ".db")).string();
    state.ResumeTiming();
    sqlite3* db = openDb(path, encrypted);
    insertRows(db, batch);
    // Closing stays inside the timing: the last connection to a WAL database checkpoints the log
    // into the main file, which is part of the cost of the inserts.
    sqlite3_close(db);
    state.PauseTiming();
    // SQLite normally deletes the two side files at close; remove just returns false for a missing
    // one.
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s);
    state.ResumeTiming();
  }
  state.SetLabel(name(encrypted));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Insert10k)->ArgsProduct({{0, 1}, {10000, 100}})->Unit(benchmark::kMillisecond);

// Builds the file on the first call for each kind and reuses it afterwards. Callers run it before
// their timed loop, so the inserts are not measured.
std::string readFixture(bool encrypted) {
  std::string path = (benchDir() / ("read-" + std::string(name(encrypted)) + ".db")).string();
  if (!std::filesystem::exists(path)) {
    sqlite3* db = openDb(path, encrypted);
    insertRows(db, kRows);
    sqlite3_close(db);
  }
  return path;
}

// Every iteration starts from a new connection, so every page comes through
// the VFS (and the cipher) once. Arg 1 is the page cache in KiB: 2000 is
// SQLite's default, which the store keeps; 256 forces re-reads, so the
// cipher's share shows.
void setCache(sqlite3* db, std::int64_t kib) {
  // A negative cache_size is a size in KiB; a positive one would count pages.
  const std::string sql = "PRAGMA cache_size=-" + std::to_string(kib);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

void BM_ReadScan10k(benchmark::State& state) {
  const bool encrypted = state.range(0) == 1;
  const std::string path = readFixture(encrypted);
  for (auto _ : state) {
    sqlite3* db = openDb(path, encrypted);
    setCache(db, state.range(1));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM repairs", -1, &st, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    // The statement must be finalized first: sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(name(encrypted));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadScan10k)->ArgsProduct({{0, 1}, {2000}})->Unit(benchmark::kMillisecond);

void BM_ReadById10k(benchmark::State& state) {
  const bool encrypted = state.range(0) == 1;
  const std::string path = readFixture(encrypted);
  // Seeded outside the loop with a fixed value, so the plain and encrypted runs look up the same
  // sequence of ids, while successive iterations of a run draw different ones.
  std::mt19937 rng(7);
  for (auto _ : state) {
    sqlite3* db = openDb(path, encrypted);
    setCache(db, state.range(1));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM repairs WHERE id=?", -1, &st, nullptr);
    std::size_t bytes = 0;
    for (int i = 0; i < kRows; ++i) {
      // Picks among the rows the fixture holds; ids may repeat within an iteration.
      std::string id = rowId(static_cast<int>(rng() % kRows));
      sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 0));
      // After returning a row the statement is still active, and binding the next id would fail
      // without this reset.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(name(encrypted));
  state.SetItemsProcessed(state.iterations() * kRows);
}
// The scan runs only with the default cache; lookups also run with the small one, as they come
// back to pages already read.
BENCHMARK(BM_ReadById10k)->ArgsProduct({{0, 1}, {2000, 256}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes after all benchmarks because the read files are shared between them.
  std::filesystem::remove_all(benchDir());
  return 0;
}
