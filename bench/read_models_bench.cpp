// The read routes (list, customers, dashboard) over real HTTP on 10,000,
// 50,000 and 100,000 live repairs spread over ten years, side by side with
// a baseline that decodes every live row's JSON per request (the model is
// dropped before each baseline request). Prints medians and 95th
// percentiles, the first request after start (loading the model) and the
// resident memory.
//
//   build/bench/read_models_bench [sizes...]      (default: 10000 50000 100000)
//   build/bench/read_models_bench --seed N FILE   (only writes a database)
//
// Each database is written by a child run of this program, so the resident
// memory measured here is the server's and its model's, not the seeding's.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/data_dir.h"
#include "server/server.h"
#include "domain/repair_record.h"
#include "domain/repairs.h"
#include "store/sql.h"
#include "store/store.h"
#include "base/times.h"
#include "sync/wake_queue.h"
#include "seed_repairs.h"
#include "domain/open_shop.h"
#include "views/live_repairs.h"

namespace {

using namespace norvane;
using Clock = std::chrono::steady_clock;

const std::string kKey = "46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

long rssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Stats {
  double median, p95;
};

Stats measure(httplib::Client& c, const httplib::Headers& h, const std::string& path, int runs,
              const std::function<void()>& before) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const auto t0 = Clock::now();
    auto res = c.Get(path.c_str(), h);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!res || res->status != 200) std::fprintf(stderr, "request failed: %s\n", path.c_str());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--seed") {
    auto store = domain::OpenShop(argv[3], kKey);
    if (!store) return 1;
    bench::seedRepairs(**store, std::atoi(argv[2]));
    (*store)->Close();
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 50000, 100000};

  const std::vector<std::pair<const char*, std::string>> routes = {
      {"default list", "/api/repairs"},
      {"text search", "/api/repairs?q=galaxy%20a52"},
      {"phone search", "/api/repairs?q=0550%20123"},
      {"workshop board", "/api/repairs?filter=workshop&sort=createdAt&dir=asc&pageSize=200"},
      {"customers", "/api/store/customers"},
      {"customers q", "/api/store/customers?q=amine"},
      {"dashboard today", "/api/store/dashboard?period=today"},
      {"dashboard last30", "/api/store/dashboard?period=last30"},
      {"dashboard all", "/api/store/dashboard?period=all"},
  };

  for (int n : sizes) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvane-read-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    {
      const std::string db = (dir / "norvane.db").string();
      const std::string cmd = std::string("'") + argv[0] + "' --seed " + std::to_string(n) + " '" + db + "'";
      if (std::system(cmd.c_str()) != 0) return 1;
      auto store = *domain::OpenShop(db, kKey);
      const long rssBefore = rssKiB();
      sync::WakeQueue wake;
      auto server = server::Server::NewServer(store, nullptr, nullptr, "", {}, "1.0.0", wake, [] { return app::backupDir(); });
      server->Start();
      httplib::Client c("127.0.0.1", server->port());
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      c.set_read_timeout(60, 0);
      const httplib::Headers h = {{"X-Session", server->token()}};

      const auto t0 = Clock::now();
      c.Get("/api/repairs", h);
      const double first = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      const long rssAfter = rssKiB();
      std::printf("\n%d live repairs: first request %.1f ms (loads the model); resident memory %.0f MiB (%.0f MiB before the model)\n",
                  n, first, rssAfter / 1024.0, rssBefore / 1024.0);
      std::printf("%-18s %12s %10s %14s %12s %8s\n", "route", "median ms", "p95 ms", "baseline med", "baseline p95", "ratio");
      for (const auto& [name, path] : routes) {
        const Stats model = measure(c, h, path, 41, nullptr);
        const Stats base = measure(c, h, path, n >= 100000 ? 5 : 11, [&] {
          store::Store::Held held = store->lock();
          views::forgetLiveRepairs(*store, held);
        });
        std::printf("%-18s %12.2f %10.2f %14.1f %12.1f %7.0fx\n", name, model.median, model.p95, base.median, base.p95,
                    base.median / model.median);
      }
      server->Stop();
      store->Close();
    }
    std::filesystem::remove_all(dir);
  }
  return 0;
}
