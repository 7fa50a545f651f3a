// Latency of an intake and of one status change through the HTTP API, on
// an empty shop and on one holding 50,000 repairs. A real server on
// loopback, a keep-alive client, the encrypted store on disk.
//
//   build/bench/api_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>

#include "seed_repairs.h"
#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include "app/data_dir.h"
#include "server/server.h"
#include "domain/repair_record.h"
#include "domain/repairs.h"
#include "store/sql.h"
#include "store/store.h"
#include "sync/wake_queue.h"
#include "domain/open_shop.h"
#include "views/live_repairs.h"

namespace {

const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

struct Shop {
  std::filesystem::path dir;
  std::shared_ptr<norvane::store::Store> store;
  norvane::sync::WakeQueue wake;
  std::unique_ptr<norvane::server::Server> server;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers session;

  explicit Shop(int repairs) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-api-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    store = *norvane::domain::OpenShop((dir / "norvane.db").string(), kKey);
    seed(repairs);
    server = norvane::server::Server::NewServer(store, nullptr, nullptr, "", {}, "1.0.0", wake,
                                                [] { return norvane::app::backupDir(); });
    server->Start();
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    session = {{"X-Session", server->token()}};
  }
  ~Shop() {
    server->Stop();
    store->Close();
    std::filesystem::remove_all(dir);
  }

  // Stored records as intake writes them, in one transaction.
  void seed(int n) {
    norvane::bench::seedRepairs(*store, n);
    norvane::store::Store::Held held = store->lock();
    norvane::views::allRepairs(*store, held);  // the model is loaded once, as the first list would
  }

  std::string post(const std::string& path, const std::string& body) {
    auto res = client->Post(path.c_str(), session, body, "application/json");
    return res ? res->body : std::string();
  }
};

void BM_Intake(benchmark::State& state) {
  Shop shop(static_cast<int>(state.range(0)));
  const std::string body =
      R"({"deviceModel":"Galaxy A52","issue":"Ecran cassé","technicianName":"Karim","price":2500,"deposit":500,"customerName":"Amine","customerPhone":"0551234567"})";
  for (auto _ : state) benchmark::DoNotOptimize(shop.post("/api/repairs", body));
}
BENCHMARK(BM_Intake)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each iteration moves another repair, so no record grows a long history
// across iterations (a record's size is what a save writes).
void BM_StatusChange(benchmark::State& state) {
  Shop shop(static_cast<int>(state.range(0)));
  std::vector<std::string> paths;
  for (int i = 0; i < 500; ++i) {
    const std::string created = shop.post(
        "/api/repairs", R"({"deviceModel":"Galaxy A52","issue":"Ecran","technicianName":"Karim"})");
    paths.push_back("/api/repairs/" + nlohmann::json::parse(created)["id"].get<std::string>() + "/status");
  }
  const char* statuses[] = {R"({"status":"IN_PROGRESS"})", R"({"status":"COMPLETED"})",
                            R"({"status":"PICKED_UP"})", R"({"status":"DEPOSITED"})"};
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shop.post(paths[n % paths.size()], statuses[(n / paths.size()) % 4]));
    ++n;
  }
}
BENCHMARK(BM_StatusChange)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
