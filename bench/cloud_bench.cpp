// The cloud service under a country's worth of shops: its own PostgreSQL 15
// (initdb in a temporary folder, set as a real server would be, fsync on),
// two build/norvane-cloud instances on it, and N shops, each paired, whose
// repairs are pushed as the desktop's worker pushes them (its envelope, 200
// records a batch, a shop's batches one after another) by C concurrent
// clients over keep-alive HTTP, each batch to the other instance than the
// one before. Then, after a checkpoint (a shop's records come again long
// after their first push, so each page they touch costs a full-page image
// again), the same records are pushed again, every one ignored as not
// newer, and one shop is exported. One table:
//   - records per second and batch latency (p50, p99, max) of both pushes;
//   - the CPU the service instances, PostgreSQL and the clients used, and
//     the WAL written, during each push;
//   - the database's size per record (table, indexes, TOAST);
//   - the export of one shop: its pages and the time for all of them.
//
//   build/bench/cloud_bench [--shops N] [--repairs N] [--clients N]
//                           [--exports N] [--profile] [--quick]
//                           (default: 1000 shops of 1000 repairs, 50 clients)
//
// --quick is a smoke run (20 shops of 400 repairs, 8 clients). --profile
// loads pg_stat_statements and prints the statements that took the
// database's time, and what the server's busy connections were doing
// (pg_stat_activity's wait events, sampled every 10 ms). Linux only; the
// server is started as the tests start theirs (tests/support/postgres.h).
#include <dirent.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/program_harness.h"
#include "cloud/service.h"
#include "json/codec.h"
#include "seed_repairs.h"
#include "store/outbox.h"
#include "domain/repair_record.h"
#include "base/times.h"
#include "support/postgres.h"

namespace {

using namespace norvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace pgt = norvane::testing;

constexpr std::size_t kBatch = cloud::kMaxItems;  // the worker's batch
constexpr int kSetupThreads = 8;
constexpr int kShopsPerAccount = 10;  // an owner with a few branches

// The server as a real one on this machine would be set: durable commits
// (an acknowledged push is on disk), a cache near the data's size (2 GiB of
// this machine's 24, which others share), checkpoints spaced by time rather
// than forced every GiB of WAL, and room for both instances' pools.
const std::vector<std::string> kServerSettings = {
    "fsync=on",  // the tests' server runs without
    "synchronous_commit=on",
    "full_page_writes=on",
    "shared_buffers=2GB",
    "effective_cache_size=8GB",
    "wal_buffers=64MB",
    "max_wal_size=8GB",
    "min_wal_size=1GB",
    "checkpoint_timeout=15min",
    "checkpoint_completion_target=0.9",
    "max_connections=200"};

struct Options {
  int shops = 1000;
  int repairs = 1000;
  int clients = 50;
  int exports = 5;
  bool profile = false;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// --- CPU of processes, from /proc ------------------------------------------

struct ProcStat {
  int ppid = 0;
  std::string comm;
  double cpu = 0;       // utime + stime, seconds
  double children = 0;  // cutime + cstime of reaped children, seconds
};

std::optional<ProcStat> procStat(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcStat s;
  s.comm = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; rest >> w;) f.push_back(w);
  if (f.size() < 15) return std::nullopt;
  // f[0] is field 3 (state): ppid is field 4, utime..cstime fields 14..17.
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  s.ppid = std::stoi(f[1]);
  s.cpu = (std::stod(f[11]) + std::stod(f[12])) / tick;
  s.children = (std::stod(f[13]) + std::stod(f[14])) / tick;
  return s;
}

std::vector<int> allPids() {
  std::vector<int> pids;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d))
      if (int pid = std::atoi(e->d_name); pid > 0) pids.push_back(pid);
    closedir(d);
  }
  return pids;
}

// CPU seconds so far of the service instances (this process's children
// named norvane-cloud) and of the PostgreSQL server (the postmaster, its
// processes, and those that ended).
struct CpuSample {
  double service = 0, postgres = 0, bench = 0, machineBusy = 0, machineAll = 0;
};

std::pair<double, double> machineTimes() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  std::vector<double> f;
  for (double x; f.size() < 8 && in >> x;) f.push_back(x);
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double all = 0;
  for (double x : f) all += x;
  const double idle = f.size() > 4 ? f[3] + f[4] : 0;
  return {(all - idle) / tick, all / tick};
}

CpuSample sampleCpu(int postmaster) {
  CpuSample s;
  const int self = getpid();
  for (int pid : allPids()) {
    auto st = procStat(pid);
    if (!st) continue;
    if (st->ppid == self && st->comm == "norvane-cloud") s.service += st->cpu;
    if (st->ppid == postmaster) s.postgres += st->cpu;
    if (pid == postmaster) s.postgres += st->cpu + st->children;
  }
  rusage self_usage{};
  getrusage(RUSAGE_SELF, &self_usage);
  s.bench = static_cast<double>(self_usage.ru_utime.tv_sec + self_usage.ru_stime.tv_sec) +
            static_cast<double>(self_usage.ru_utime.tv_usec + self_usage.ru_stime.tv_usec) / 1e6;
  std::tie(s.machineBusy, s.machineAll) = machineTimes();
  return s;
}

// --- the shops' data -------------------------------------------------------

// Names, devices and issues as the desktop's benchmarks seed them.
using bench::kDevices;
using bench::kFirst;
using bench::kIssues;
using bench::kLast;
const char* kNotes[] = {"", "", "Client pressé, rappeler avant 17h", "Rayure au dos déjà présente",
                        "الزبون يريد الاحتفاظ بالبطاقة", "Devis accepté par téléphone"};
const char* kPathOpen[] = {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED"};

std::string hexId(std::mt19937_64& rng) {
  static const char* digits = "0123456789abcdef";
  std::string id(24, '0');
  for (char& c : id) c = digits[rng() % 16];
  return id;
}

// One repair as the desktop stores it after its life so far: intake, the
// statuses it went through, payments, cost lines; older ones closed.
domain::Repair makeRepair(std::mt19937_64& rng, int index, Seconds now) {
  domain::Repair r;
  r.ID = hexId(rng);
  r.Reference = "TR-" + std::to_string(1000 + index);
  const int customer = static_cast<int>(rng() % 3000);
  r.CustomerName = std::string(kFirst[customer % 20]) + " " + kLast[customer % 14];
  r.CustomerPhone = "05" + std::to_string(50000000 + customer * 7919 % 49999999);
  r.CustomerLanguage = customer % 3 ? "fr" : "ar";
  r.DeviceModel = kDevices[rng() % 10];
  r.Issue = kIssues[rng() % 10];
  if (rng() % 4 == 0) r.Issue2 = kIssues[rng() % 10];
  r.Notes = kNotes[rng() % 6];
  r.TechnicianName = rng() % 2 ? "Karim" : "Yacine";
  r.Imei = "35" + std::to_string(1000000000000 + rng() % 8999999999999);
  if (rng() % 2) r.Condition = {"SCREEN_SCRATCHED"};
  if (rng() % 5 == 0) r.Condition.push_back("BACK_CRACKED");
  // Spread over three years, older repairs more often closed.
  const auto age = std::chrono::seconds{static_cast<std::int64_t>(rng() % (3 * 365LL * 86400))};
  const Seconds created = now - age;
  r.CreatedAt = formatISO(created);
  std::vector<std::string> path = {"DEPOSITED"};
  if (age > std::chrono::days{30}) {
    for (const char* s : {"IN_PROGRESS", "COMPLETED"}) path.push_back(s);
    path.push_back(rng() % 10 ? "PICKED_UP" : "NOT_REPAIRED");
  } else {
    for (int k = 1, m = static_cast<int>(rng() % 5); k <= m; ++k) path.push_back(kPathOpen[k]);
  }
  Seconds t = created;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (k) t += std::chrono::hours{1 + rng() % 48};
    r.History.push_back({hexId(rng), k ? path[k - 1] : "", path[k], "", formatISO(t)});
  }
  r.Status = path.back();
  if (r.Status == "NOT_REPAIRED") r.NotRepairedReason = "Pièce introuvable";
  r.StatusChangedAt = formatISO(t);
  if (r.Status == "COMPLETED" || r.Status == "PICKED_UP") r.CompletedAt = r.StatusChangedAt;
  if (r.Status == "PICKED_UP") r.PickedUpAt = r.StatusChangedAt;
  r.Price = 1000 + static_cast<std::int64_t>(rng() % 20) * 500;
  for (int k = 0, m = 1 + static_cast<int>(rng() % 3); k < m; ++k)
    r.Payments.push_back({hexId(rng), *r.Price / m, "CASH", k ? "Versement" : "Acompte au dépôt", r.CreatedAt});
  for (int k = 0, m = static_cast<int>(rng() % 3); k < m; ++k)
    r.Costs.push_back({hexId(rng), k ? "OTHER" : "PART", "Pièce", 200 + static_cast<std::int64_t>(rng() % 2000),
                       r.CreatedAt});
  r.AmountPaid = domain::sumPayments(r.Payments).value_or(0);
  r.PaymentStatus = domain::paymentStatusOf(r.AmountPaid, r.Price);
  r.UpdatedAt = r.StatusChangedAt;
  r.Deleted = rng() % 50 == 0;  // a few tombstones, as deletions leave them
  return r;
}

struct Shop {
  std::string id, token, fingerprint;
  std::vector<std::string> bodies;  // the pushes, in order
  std::vector<std::size_t> items;   // the number of records in each
  std::size_t recordBytes = 0;      // the records' JSON, summed
};

// The worker's envelope, its keys in ascending order as the desktop writes
// them, around payloads written as its outbox writes them.
void makeBodies(Shop& shop, int shopIndex, int repairs, Seconds now) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(shopIndex) * 7919 + 1);
  const std::string head = "{\"appVersion\":\"1.0.0\",\"deviceName\":\"COMPTOIR-" + std::to_string(shopIndex) +
                           "\",\"fingerprint\":\"" + shop.fingerprint + "\",\"items\":[";
  const std::string tail = "],\"os\":\"Windows 10 Pro\",\"token\":\"" + shop.token + "\"}";
  std::string body;
  for (int i = 0; i < repairs; ++i) {
    const domain::Repair r = makeRepair(rng, i, now);
    const std::string data = json::dump(domain::repairToJson(r));
    shop.recordBytes += data.size();
    body += body.empty() ? head : ",";
    body += store::outboxPayload("repair", r.ID, data, r.Deleted, r.UpdatedAt);
    if ((i + 1) % kBatch == 0 || i + 1 == repairs) {
      shop.bodies.push_back(body + tail);
      shop.items.push_back(static_cast<std::size_t>(i) % kBatch + 1);
      body.clear();
    }
  }
}

template <class Work>
void inParallel(int threads, int n, Work work) {
  std::atomic<int> next{0};
  std::vector<std::jthread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < n;) work(i);
    });
}

// What the server's busy connections wait on, sampled while a push runs:
// "CPU" for one that waits on nothing.
class WaitSampler {
 public:
  WaitSampler(const std::string& conninfo, bool on) {
    if (!on) return;
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) return;
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        PGresult* r = PQexec(conn_,
                             "SELECT coalesce(wait_event_type || ':' || wait_event, 'CPU') FROM pg_stat_activity "
                             "WHERE state = 'active' AND backend_type = 'client backend' AND pid <> pg_backend_pid()");
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
          ++samples_;
          for (int i = 0; i < PQntuples(r); ++i) ++counts_[PQgetvalue(r, i, 0)];
        }
        PQclear(r);
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  ~WaitSampler() {
    thread_ = {};
    if (conn_) PQfinish(conn_);
  }
  // Stops sampling; the average number of busy connections in each state.
  std::vector<std::pair<double, std::string>> result() {
    thread_ = {};
    std::vector<std::pair<double, std::string>> out;
    for (const auto& [what, n] : counts_)
      out.emplace_back(static_cast<double>(n) / static_cast<double>(std::max(1, samples_)), what);
    std::sort(out.rbegin(), out.rend());
    return out;
  }

 private:
  PGconn* conn_ = nullptr;
  int samples_ = 0;
  std::map<std::string, int> counts_;
  std::jthread thread_;
};

// --- pushing ---------------------------------------------------------------

struct PushRun {
  double seconds = 0;
  std::size_t records = 0, batches = 0, failures = 0;
  std::vector<double> latencies;  // ms a batch
  std::string firstFailure;
  CpuSample cpu;  // used during the run
  double walBytes = 0;
  std::vector<std::pair<double, std::string>> waits;  // --profile
};

std::unique_ptr<httplib::Client> client(int port) {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_keep_alive(true);
  // As the reverse proxy speaks to the service: without it each request's
  // small last segment waits for the service's delayed acknowledgement.
  c->set_tcp_nodelay(true);
  c->set_connection_timeout(10, 0);
  c->set_read_timeout(60, 0);
  c->set_write_timeout(60, 0);
  return c;
}

const httplib::Headers kDesktopHeaders = {{"User-Agent", "NorvaneSoftware/1.0.0 (Windows)"}};

double walLsn(const std::string& conninfo) {
  return std::stod(pgt::runSql(conninfo, "SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), '0/0')").one());
}

// Every shop's batches, each shop drained in order by one client as its PC
// would, the clients taking the next shop when done.
// A batch counts as failed unless the answer is 200, ok, with every record
// accepted (stored or ignored as not newer) and none set aside.
PushRun pushAll(const std::vector<Shop>& shops, const std::vector<int>& ports, int clients,
                const std::string& conninfo, int postmaster, bool profile) {
  PushRun run;
  WaitSampler sampler(conninfo, profile);
  std::mutex mu;
  std::atomic<int> nextShop{0};
  const double wal0 = walLsn(conninfo);
  const CpuSample cpu0 = sampleCpu(postmaster);
  const auto t0 = Clock::now();
  {
    std::vector<std::jthread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        std::vector<std::unique_ptr<httplib::Client>> conns;
        for (int port : ports) conns.push_back(client(port));
        std::vector<double> mine;
        std::size_t failures = 0, records = 0;
        std::string failure;
        std::size_t turn = static_cast<std::size_t>(c);
        for (int s; (s = nextShop++) < static_cast<int>(shops.size());) {
          for (std::size_t b = 0; b < shops[s].bodies.size(); ++b) {
            httplib::Client& to = *conns[turn++ % conns.size()];
            const auto b0 = Clock::now();
            auto res = to.Post("/api/software/sync", kDesktopHeaders, shops[s].bodies[b], "application/json");
            mine.push_back(ms(Clock::now() - b0));
            bool good = res && res->status == 200;
            if (good) {
              const Json reply = Json::parse(res->body, nullptr, false);
              const std::size_t accepted = reply.value("accepted", std::size_t{0});
              good = reply.value("ok", false) && accepted == shops[s].items[b] && reply.value("rejected", 1) == 0;
              records += accepted;
            }
            if (!good) {
              ++failures;
              if (failure.empty())
                failure = res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error());
            }
          }
        }
        std::lock_guard lock(mu);
        run.latencies.insert(run.latencies.end(), mine.begin(), mine.end());
        run.failures += failures;
        run.records += records;
        if (run.firstFailure.empty()) run.firstFailure = failure;
      });
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const CpuSample cpu1 = sampleCpu(postmaster);
  run.cpu = {cpu1.service - cpu0.service, cpu1.postgres - cpu0.postgres, cpu1.bench - cpu0.bench,
             cpu1.machineBusy - cpu0.machineBusy, cpu1.machineAll - cpu0.machineAll};
  run.walBytes = walLsn(conninfo) - wal0;
  run.batches = run.latencies.size();
  run.waits = sampler.result();
  return run;
}

// --- the export of one shop ------------------------------------------------

struct ExportRun {
  std::vector<double> totals;  // ms for all pages
  int pages = 0;
  std::size_t records = 0, bytes = 0;
  std::string failure;
};

ExportRun exportShop(const Shop& shop, int port, int times) {
  ExportRun run;
  auto c = client(port);
  for (int k = 0; k < times && run.failure.empty(); ++k) {
    std::string after;
    int pages = 0;
    std::size_t records = 0, bytes = 0;
    const auto t0 = Clock::now();
    do {
      const Json req = {{"token", shop.token}, {"fingerprint", shop.fingerprint}, {"after", after}};
      auto res = c->Post("/api/software/export", kDesktopHeaders, req.dump(), "application/json");
      if (!res || res->status != 200) {
        run.failure = res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error());
        break;
      }
      const Json page = Json::parse(res->body, nullptr, false);
      if (!page.value("ok", false)) {
        run.failure = res->body;
        break;
      }
      ++pages;
      bytes += res->body.size();
      records += page["records"].size();
      after = page.value("next", "");
    } while (!after.empty());
    run.totals.push_back(ms(Clock::now() - t0));
    run.pages = pages;
    run.records = records;
    run.bytes = bytes;
  }
  return run;
}

// --- the table -------------------------------------------------------------

void row(const char* what, const std::string& value, const char* aim = "") {
  std::printf("| %-50s | %20s | %-18s |\n", what, value.c_str(), aim);
}

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

void pushRows(const char* name, const PushRun& r, bool first) {
  const std::string n(name);
  row((n + ": records/s").c_str(), fmt("%.0f", static_cast<double>(r.records) / r.seconds),
      first ? ">= 10,000 (30,000)" : "");
  row((n + ": seconds, batches").c_str(), fmt("%.1f s, ", r.seconds) + std::to_string(r.batches));
  row((n + ": batch p50 / p99 / max ms").c_str(),
      fmt("%.0f / ", percentile(r.latencies, 0.5)) + fmt("%.0f / ", percentile(r.latencies, 0.99)) +
          fmt("%.0f", percentile(r.latencies, 1.0)),
      "p99 < 500");
  row((n + ": cores: service / PostgreSQL / clients").c_str(),
      fmt("%.1f / ", r.cpu.service / r.seconds) + fmt("%.1f / ", r.cpu.postgres / r.seconds) +
          fmt("%.1f", r.cpu.bench / r.seconds));
  const double cores = r.cpu.machineAll / r.seconds;
  row((n + ": machine busy, all users").c_str(),
      fmt("%.1f of ", r.cpu.machineBusy / r.seconds) + fmt("%.0f cores", cores));
  row((n + ": WAL per record").c_str(), fmt("%.0f B", r.walBytes / static_cast<double>(std::max<std::size_t>(1, r.records))));
  row((n + ": failed batches").c_str(), std::to_string(r.failures));
  if (r.failures) std::fprintf(stderr, "%s: first failure: %s\n", name, r.firstFailure.substr(0, 300).c_str());
}

int usage() {
  std::fputs("usage: cloud_bench [--shops N] [--repairs N] [--clients N] [--exports N] [--profile] [--quick]\n",
             stderr);
  return 2;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "cloud_bench: %s\n", why.c_str());
  return 1;
}

int run(const Options& o) {
  std::fprintf(stderr, "%d shops of %d repairs, %d clients\n", o.shops, o.repairs, o.clients);
  std::vector<std::string> settings = kServerSettings;
  if (o.profile) {
    settings.push_back("shared_preload_libraries=pg_stat_statements");
    settings.push_back("pg_stat_statements.track=all");
  }
  pgt::PostgresServer pg(pgt::PostgresServer::Options{}, settings);
  if (!pg.ok() || !pg.running()) return fail("PostgreSQL: " + pg.error());
  if (auto r = pgt::runSql(pg.conninfo("postgres"), "CREATE DATABASE bench"); !r.ok())
    return fail("CREATE DATABASE: " + r.error);
  const std::string conninfo = pg.conninfo("bench");
  const int postmaster = [&] {
    std::ifstream in(pg.folder() + "/data/postmaster.pid");
    int pid = 0;
    in >> pid;
    return pid;
  }();
  std::fprintf(stderr, "PostgreSQL in %s, postmaster %d\n", pg.folder().c_str(), postmaster);
  if (o.profile) pgt::runSql(conninfo, "CREATE EXTENSION pg_stat_statements");

  // Owners, shops and pairing codes through the core, each shop paired as
  // a PC pairs (each from its own address, as shops are).
  auto service = cloud::Service::Open(conninfo, kSetupThreads);
  if (auto m = service->Migrate(); !m) return fail("migrate: " + m.error().text);
  std::vector<Shop> shops(static_cast<std::size_t>(o.shops));
  std::atomic<int> setupFailures{0};
  std::mutex errMu;
  std::string setupError;
  const auto setupFailed = [&](const std::string& why) {
    ++setupFailures;
    std::lock_guard lock(errMu);
    if (setupError.empty()) setupError = why;
  };
  const int accounts = (o.shops + kShopsPerAccount - 1) / kShopsPerAccount;
  const auto setup0 = Clock::now();
  inParallel(kSetupThreads, accounts, [&](int a) {
    const std::string email = "owner" + std::to_string(a) + "@bench.example";
    if (auto r = service->CreateAccount(email, "correct horse battery"); !r) return setupFailed(r.error().text);
    for (int s = a * kShopsPerAccount; s < std::min(o.shops, (a + 1) * kShopsPerAccount); ++s) {
      Shop& shop = shops[s];
      auto id = service->CreateShop(email, "Atelier " + std::to_string(s));
      if (!id) return setupFailed(id.error().text);
      auto code = service->MakePairingCode(*id);
      if (!code) return setupFailed(code.error().text);
      char fp[65];
      std::snprintf(fp, sizeof fp, "%064x", s + 1);
      shop.fingerprint = fp;
      const Json pair = {{"code", *code}, {"fingerprint", shop.fingerprint},
                         {"deviceName", "COMPTOIR-" + std::to_string(s)}, {"os", "Windows 10 Pro"},
                         {"appVersion", "1.0.0"}};
      const std::string address = "10.1." + std::to_string(s / 250) + "." + std::to_string(s % 250);
      const cloud::Answer paired = service->Pair(pair.dump(), address);
      const Json reply = Json::parse(paired.body, nullptr, false);
      if (paired.status != 200 || !reply.value("ok", false)) return setupFailed("pair: " + paired.body);
      shop.id = *id;
      shop.token = reply.value("token", "");
    }
  });
  if (setupFailures) return fail("setting up the shops: " + setupError);
  std::fprintf(stderr, "%d shops paired in %.1f s\n", o.shops, ms(Clock::now() - setup0) / 1000);
  service.reset();

  const auto gen0 = Clock::now();
  const Seconds now = nowSeconds();
  inParallel(kSetupThreads, o.shops, [&](int s) { makeBodies(shops[s], s, o.repairs, now); });
  std::size_t recordBytes = 0, bodyBytes = 0;
  for (const Shop& s : shops) {
    recordBytes += s.recordBytes;
    for (const std::string& b : s.bodies) bodyBytes += b.size();
  }
  const std::size_t total = static_cast<std::size_t>(o.shops) * static_cast<std::size_t>(o.repairs);
  std::fprintf(stderr, "%zu records made in %.1f s (%.0f MiB of pushes)\n", total, ms(Clock::now() - gen0) / 1000,
               static_cast<double>(bodyBytes) / (1 << 20));

  std::vector<std::unique_ptr<cloudtest::CloudProgram>> instances;
  std::vector<int> ports;
  for (int i = 0; i < 2; ++i) {
    instances.push_back(std::make_unique<cloudtest::CloudProgram>(conninfo));
    if (!instances.back()->started())
      return fail("norvane-cloud did not start: " + instances.back()->process().err());
    ports.push_back(instances.back()->port());
  }

  std::fprintf(stderr, "first push...\n");
  const PushRun first = pushAll(shops, ports, o.clients, conninfo, postmaster, o.profile);
  const std::string stored = pgt::runSql(conninfo, "SELECT count(*) FROM records").one();
  pgt::runSql(conninfo, "CHECKPOINT");
  const std::string sinceFirst =
      pgt::runSql(conninfo, "SELECT now()::text").one();
  std::fprintf(stderr, "push again...\n");
  const PushRun again = pushAll(shops, ports, o.clients, conninfo, postmaster, o.profile);
  const std::string rewritten =
      pgt::runSql(conninfo, "SELECT count(*) FROM records WHERE received_at >= '" + sinceFirst + "'").one();

  pgt::runSql(conninfo, "VACUUM ANALYZE records");
  const pgt::SqlRows size = pgt::runSql(
      conninfo,
      "SELECT pg_total_relation_size('records'), pg_relation_size('records'), pg_indexes_size('records'), "
      "pg_total_relation_size('records') - pg_relation_size('records') - pg_indexes_size('records'), "
      "pg_database_size(current_database())");
  const auto sizeAt = [&](int col) { return size.ok() ? std::stod(*size.rows[0][col]) : 0.0; };

  std::fprintf(stderr, "export...\n");
  const ExportRun exported = exportShop(shops[shops.size() / 2], ports[0], o.exports);

  const double n = static_cast<double>(std::max<std::size_t>(1, total));
  std::printf("\ncloud_bench: %d shops x %d repairs (%zu records, %.0f B of record JSON each on average), "
              "batches of %zu, %d clients, 2 instances\n\n",
              o.shops, o.repairs, total, static_cast<double>(recordBytes) / n, kBatch, o.clients);
  std::printf("| %-50s | %20s | %-18s |\n", "measure", "value", "aim");
  std::printf("|%s|%s|%s|\n", std::string(52, '-').c_str(), std::string(22, '-').c_str(),
              std::string(20, '-').c_str());
  pushRows("first push", first, true);
  row("first push: records stored", stored + " of " + std::to_string(total));
  pushRows("push again", again, false);
  row("push again: records rewritten", rewritten + " (0 expected)");
  row("size per record: in all", fmt("%.0f B", sizeAt(0) / n));
  row("size per record: heap / indexes / TOAST",
      fmt("%.0f / ", sizeAt(1) / n) + fmt("%.0f / ", sizeAt(2) / n) + fmt("%.0f B", sizeAt(3) / n));
  row("database size", fmt("%.0f MiB", sizeAt(4) / (1 << 20)));
  if (!exported.failure.empty()) {
    row("export of one shop", "FAILED");
    std::fprintf(stderr, "export: %s\n", exported.failure.substr(0, 300).c_str());
  } else {
    row("export of one shop: records, pages", std::to_string(exported.records) + ", " + std::to_string(exported.pages));
    row("export of one shop: ms, median of runs",
        fmt("%.0f ms", percentile(exported.totals, 0.5)) + " (" + std::to_string(exported.totals.size()) + ")",
        "< 1000");
    row("export of one shop: bytes", fmt("%.0f KiB", static_cast<double>(exported.bytes) / 1024));
  }

  if (o.profile) {
    const pgt::SqlRows top = pgt::runSql(
        conninfo,
        "SELECT calls, round(total_exec_time::numeric / 1000, 1), round(mean_exec_time::numeric, 2), "
        "left(regexp_replace(query, '\\s+', ' ', 'g'), 90) FROM pg_stat_statements "
        "ORDER BY total_exec_time DESC LIMIT 8");
    std::printf("\npg_stat_statements (both pushes): calls, total s, mean ms, statement\n");
    for (const auto& r : top.rows)
      std::printf("  %8s %8s %8s  %s\n", r[0]->c_str(), r[1]->c_str(), r[2]->c_str(), r[3]->c_str());
    for (const auto* run : {&first, &again}) {
      std::printf("\nbusy connections during the %s, on average, by what they wait on:\n",
                  run == &first ? "first push" : "push again");
      for (const auto& [n, what] : run->waits)
        if (n >= 0.05) std::printf("  %6.2f  %s\n", n, what.c_str());
    }
  }
  for (auto& i : instances) i->stop();
  return first.failures || again.failures || !exported.failure.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto number = [&](int& to) {
      if (i + 1 >= argc) return false;
      to = std::atoi(argv[++i]);
      return to > 0;
    };
    if (a == "--quick") {
      o.shops = 20;
      o.repairs = 400;
      o.clients = 8;
    } else if (a == "--profile") {
      o.profile = true;
    } else if (!((a == "--shops" && number(o.shops)) || (a == "--repairs" && number(o.repairs)) ||
                 (a == "--clients" && number(o.clients)) || (a == "--exports" && number(o.exports)))) {
      return usage();
    }
  }
  return run(o);
}
