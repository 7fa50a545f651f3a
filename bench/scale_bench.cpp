// The shop at 50,000 and 100,000 live repairs, as the user meets it: the
// real program started headless on a database seeded beforehand, spoken to
// over loopback HTTP. One table of medians:
//   - the first list and the first dashboard after start (process spawn to
//     reply), over several fresh processes, and when the start-up backup is
//     on disk;
//   - the resident memory (VmRSS, VmHWM) after those first answers and once
//     the start-up backup is written;
//   - a list right after a write (a status change or a payment), repeated;
//   - every read route warm;
//   - a full backup (BackupAuto) in this process, and its stages timed one
//     by one (read, row check, CRC, chunked deflate, disk), with the decode
//     and encode it no longer does, one-stream deflate and level 1 beside
//     them, and whether its data.bin is what decode and encode would write;
//   - loading the model in this process, with nothing else running.
//
//   build/bench/scale_bench [--program LABEL=PATH]... [sizes...]
//                                           (default: 50000 100000)
//   build/bench/scale_bench --seed-only DIR N   (the database alone)
//
// The shop at each size: n live repairs over 3n/10 customers, most with
// status changes, payments and costs, two thirds still in the workshop,
// and n/50 deleted ones (bench::seedShop).
//
// With --program (repeatable), those programs are measured instead of the
// one beside the bench, in turn, round after round, each in its own column
// (e.g. --program before=/tmp/old/norvane --program after=build/norvane).
// The backup and model rows are this bench's own code: they appear once,
// in the last program's column (the one built with the bench, as a rule).
//
// Linux only (posix_spawn, /proc). The program is found beside the bench
// folder (build/norvane); the database is keyed for this machine, as the
// program keys it.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup.h"
#include "backup/parallel_deflate.h"
#include "backup/stored_row.h"
#include "backup/zip_reader.h"
#include "backup/zip_writer.h"
#include "seed_repairs.h"
#include "store/machine_key.h"
#include "domain/repair_record.h"
#include "store/sql.h"
#include "store/store.h"
#include "domain/open_shop.h"
#include "views/live_repairs.h"

extern char** environ;

namespace {

using namespace norvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRounds = 5;          // cold starts of each program
constexpr int kWarmPerRound = 9;    // runs of each route per round: 45 in all
constexpr int kWritesPerRound = 9;  // writes, each with the list after it, per round
constexpr int kBackups = 3;
constexpr auto kPatience = std::chrono::seconds(180);

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// VmRSS and VmHWM of a process, in MiB.
struct Memory {
  double rss = 0, hwm = 0;
};

Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  Memory m;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rss = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) m.hwm = std::stod(line.substr(6)) / 1024.0;
  }
  return m;
}

// One headless run of the program; stopped (SIGTERM) when destroyed.
class Program {
 public:
  Program(const std::string& exe, const std::map<std::string, std::string>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) vars.push_back(entry);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp, argv = {const_cast<char*>(exe.c_str()), nullptr};
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    started_ = Clock::now();
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The address line the program prints once it serves: port and token.
  bool readAddress() {
    std::string line;
    const auto deadline = Clock::now() + kPatience;
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      line.append(buf, static_cast<std::size_t>(n));
    }
    const auto colon = line.find(':', line.find("127.0.0.1"));
    const auto t = line.find("?t=");
    if (colon == std::string::npos || t == std::string::npos) return false;
    port_ = std::atoi(line.c_str() + colon + 1);
    token_ = line.substr(t + 3, line.find('\n') - t - 3);
    return port_ > 0;
  }

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  Clock::time_point started() const { return started_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string token_;
  Clock::time_point started_;
};

struct Session {
  httplib::Client client;
  httplib::Headers headers;
  int failures = 0;

  explicit Session(const Program& p) : client("127.0.0.1", p.port()), headers{{"X-Session", p.token()}} {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0);
  }

  std::optional<std::string> get(const std::string& path) {
    auto res = client.Get(path.c_str(), headers);
    if (!res || res->status != 200) {
      ++failures;
      std::fprintf(stderr, "GET %s failed (%d)\n", path.c_str(), res ? res->status : -1);
      return std::nullopt;
    }
    return res->body;
  }

  bool post(const std::string& path, const std::string& body) {
    auto res = client.Post(path.c_str(), headers, body, "application/json");
    if (!res || res->status != 200) {
      ++failures;
      std::fprintf(stderr, "POST %s failed (%d): %s\n", path.c_str(), res ? res->status : -1,
                   res ? res->body.c_str() : "");
      return false;
    }
    return true;
  }
};

const std::vector<std::pair<std::string, std::string>> kRoutes = {
    {"default list", "/api/repairs"},
    {"text search", "/api/repairs?q=galaxy%20a52"},
    {"phone search", "/api/repairs?q=0550%20123"},
    // As the interface asks for them.
    {"workshop board", "/api/repairs?period=all&pageSize=200&sort=createdAt&dir=asc&filter=workshop&q="},
    {"customers", "/api/store/customers?q=&page=1&pageSize=25"},
    {"customer search", "/api/store/customers?q=amine&page=1&pageSize=25"},
    {"dashboard today", "/api/store/dashboard?period=today"},
    {"dashboard last30", "/api/store/dashboard?period=last30"},
    {"dashboard all", "/api/store/dashboard?period=all"},
};

// The start-up backup is on disk: an archive and no temporary file beside it.
bool backupWritten(const fs::path& folder) {
  std::error_code ec;
  bool archive = false;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".tmp")) return false;
    if (name.ends_with(backup::kArchiveExtension)) archive = true;
  }
  return archive;
}

// One result row: a figure per size, and what it should be at 100,000.
struct Row {
  std::string name, unit, target;
  std::map<std::string, std::string> at;  // by column
};

std::string fmt(double v, int decimals = 1) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string fmtSpread(double med, double hi) { return fmt(med) + " (p95 " + fmt(hi) + ")"; }

class Table {
 public:
  void set(const std::string& name, const std::string& unit, const std::string& target, const std::string& column,
           std::string v) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
    if (it == rows_.end()) {
      rows_.push_back({name, unit, target, {}});
      it = rows_.end() - 1;
    }
    it->at[column] = std::move(v);
  }

  void print(const std::vector<std::string>& columns) const {
    std::printf("\n%-44s %-5s", "figure (medians)", "unit");
    for (const std::string& c : columns) std::printf(" %24s", c.c_str());
    std::printf("  %s\n", "target at 100,000");
    for (const Row& r : rows_) {
      std::printf("%-44s %-5s", r.name.c_str(), r.unit.c_str());
      for (const std::string& c : columns) {
        auto it = r.at.find(c);
        std::printf(" %24s", it == r.at.end() ? "-" : it->second.c_str());
      }
      std::printf("  %s\n", r.target.c_str());
    }
  }

 private:
  std::vector<Row> rows_;
};

// Raw deflate of data at level, as the archive writer does at its own level.
std::size_t deflateAt(const std::string& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

// A program under test: its column's label (empty: the size alone) and path.
struct Candidate {
  std::string label, exe;
};

std::string columnOf(int n, const Candidate& c) {
  return std::to_string(n) + (c.label.empty() ? " repairs" : " " + c.label);
}

// What one program gave over every round.
struct Samples {
  std::vector<double> firstList, firstDashboard, backupDone, rss, hwm, rssAfterBackup, hwmAfterBackup;
  std::map<std::string, std::vector<double>> warm;
  std::vector<double> writes, lists;
  double rssAtEnd = 0;
};

// One round for one program: a cold start, its first answers and memory,
// the start-up backup, then a share of the warm runs and of the writes.
void oneRound(Samples& out, int run, const std::string& exe, const std::map<std::string, std::string>& env,
              const fs::path& backups) {
  std::error_code ec;
  fs::remove_all(backups, ec);
  Program p(exe, env);
  if (p.pid() <= 0 || !p.readAddress()) {
    std::fprintf(stderr, "the program did not start: %s\n", exe.c_str());
    std::exit(1);
  }
  Session s(p);
  if (!s.get("/api/repairs")) std::exit(1);
  out.firstList.push_back(msSince(p.started()));
  if (!s.get("/api/store/dashboard?period=today")) std::exit(1);
  out.firstDashboard.push_back(msSince(p.started()));
  const Memory m = memoryOf(p.pid());
  out.rss.push_back(m.rss);
  out.hwm.push_back(m.hwm);
  const auto deadline = Clock::now() + kPatience;
  while (!backupWritten(backups) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  out.backupDone.push_back(msSince(p.started()));
  const Memory after = memoryOf(p.pid());
  out.rssAfterBackup.push_back(after.rss);
  out.hwmAfterBackup.push_back(after.hwm);
  std::fprintf(stderr, "  round %d, %s: first list %.0f ms, dashboard %.0f ms, RSS %.0f MiB (peak %.0f)\n", run + 1,
               exe.c_str(), out.firstList.back(), out.firstDashboard.back(), m.rss, m.hwm);

  for (const auto& [name, path] : kRoutes)
    for (int i = 0; i < kWarmPerRound; ++i) {
      const auto t0 = Clock::now();
      s.get(path);
      out.warm[name].push_back(msSince(t0));
    }

  // Writes on repairs of the board, alternately a status change and a
  // payment, each followed by the list the interface asks for next.
  const auto board = nlohmann::json::parse(*s.get("/api/repairs?filter=workshop&pageSize=200"));
  std::vector<std::pair<std::string, std::string>> targets;  // id, status
  std::vector<std::string> owing;  // not paid in full: a correction is taken
  for (const auto& item : board["items"]) {
    targets.emplace_back(item["id"], item["status"]);
    if (item.value("paymentStatus", "") != "PAID") owing.push_back(item["id"]);
  }
  if (targets.empty()) std::exit(1);
  const char* statuses[] = {"IN_PROGRESS", "WAITING_PART"};
  for (int i = 0; i < kWritesPerRound; ++i) {
    auto& [id, status] = targets[static_cast<std::size_t>(i) % targets.size()];
    const auto t0 = Clock::now();
    if (i % 2 == 0 || owing.empty()) {
      const std::string next = status == statuses[0] ? statuses[1] : statuses[0];
      if (s.post("/api/repairs/" + id + "/status", R"({"status":")" + next + "\"}")) status = next;
    } else {
      s.post("/api/repairs/" + owing[static_cast<std::size_t>(i) % owing.size()] + "/payments",
             R"({"amount":-1,"method":"CASH","note":"bench"})");
    }
    out.writes.push_back(msSince(t0));
    const auto t1 = Clock::now();
    s.get("/api/repairs");
    out.lists.push_back(msSince(t1));
  }
  if (s.failures) std::fprintf(stderr, "  %d requests failed\n", s.failures);
  out.rssAtEnd = memoryOf(p.pid()).rss;
}

// Every program in turn, round after round, so a machine that gets busier
// or quieter weighs on each alike; one program runs at a time (another
// one's commits would make it reload).
void measureServer(Table& t, int n, const std::vector<Candidate>& programs, const fs::path& pd, const fs::path& home) {
  const fs::path backups = home / "Documents" / "Norvane Software" / "Sauvegardes";
  const std::map<std::string, std::string> env = {
      {"NORVANE_HEADLESS", "1"}, {"ProgramData", pd.string()}, {"HOME", home.string()}, {"NORVANE_TOKEN", ""}};
  std::vector<Samples> got(programs.size());
  for (int run = 0; run < kRounds; ++run)
    for (std::size_t k = 0; k < programs.size(); ++k) oneRound(got[k], run, programs[k].exe, env, backups);

  for (std::size_t k = 0; k < programs.size(); ++k) {
    const Samples& g = got[k];
    const std::string col = columnOf(n, programs[k]);
    t.set("first list after start (spawn to reply)", "ms", "< 500", col, fmt(median(g.firstList), 0));
    t.set("first dashboard after start (spawn to reply)", "ms", "", col, fmt(median(g.firstDashboard), 0));
    t.set("start-up backup on disk (spawn to file)", "ms", "", col, fmt(median(g.backupDone), 0));
    t.set("VmRSS after the first answers", "MiB", "< 300", col, fmt(median(g.rss), 0));
    t.set("VmHWM after the first answers", "MiB", "", col, fmt(median(g.hwm), 0));
    t.set("VmRSS once the start-up backup is written", "MiB", "", col, fmt(median(g.rssAfterBackup), 0));
    t.set("VmHWM once the start-up backup is written", "MiB", "", col, fmt(median(g.hwmAfterBackup), 0));
    for (const auto& [name, path] : kRoutes) {
      const auto& ms = g.warm.at(name);
      t.set("warm " + name, "ms", name == "dashboard all" ? "< 50" : "< 20", col, fmtSpread(median(ms), p95(ms)));
    }
    t.set("list right after a write", "ms", "< 1.5x warm list", col, fmtSpread(median(g.lists), p95(g.lists)));
    t.set("  ratio to the warm default list", "x", "< 1.5", col, fmt(median(g.lists) / median(g.warm.at("default list"))));
    t.set("  the write itself (status or payment)", "ms", "", col, fmtSpread(median(g.writes), p95(g.writes)));
    t.set("VmRSS after the last round", "MiB", "", col, fmt(g.rssAtEnd, 0));
  }
}

void measureBackup(Table& t, const std::string& n, const std::string& db, const std::string& key, const fs::path& out) {
  auto store = *domain::OpenShop(db, key);
  std::vector<double> total;
  double size = 0;
  std::string lastArchive;
  for (int i = 0; i < kBackups; ++i) {
    const auto t0 = Clock::now();
    auto written = backup::BackupAuto(*store, out.string());
    total.push_back(msSince(t0));
    if (!written) {
      std::fprintf(stderr, "backup failed: %s\n", written.error().text.c_str());
      std::exit(1);
    }
    size = static_cast<double>(fs::file_size(*written)) / (1024.0 * 1024.0);
    lastArchive = *written;
  }
  t.set("full backup (BackupAuto)", "ms", "< 2000", n, fmt(median(total), 0));

  // The same work stage by stage, once: what the backup does, then the
  // decode and encode it no longer does, for comparison.
  auto t0 = Clock::now();
  auto snap = *backup::ReadSnapshot(*store);
  t.set("  read every row (own connection, no lock)", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  std::size_t asStored = 0;
  for (const std::string& row : snap.rows) asStored += backup::isCanonicalRepairRow(row) ? 1 : 0;
  t.set("  check the rows (spliced as stored)", "ms", "", n,
        fmt(msSince(t0), 0) + " (" + std::to_string(asStored) + " of " + std::to_string(snap.rows.size()) + ")");
  t0 = Clock::now();
  backup::Bundle b;
  b.ExportedAt = snap.exportedAt;
  b.Settings = snap.settings;
  for (const std::string& row : snap.rows) {
    domain::Repair r = domain::scanRepair(row);
    if (!r.ID.empty()) b.Repairs.push_back(std::move(r));
  }
  t.set("  decode the rows (not done any more)", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  const std::string data = backup::bundleJson(b);
  t.set("  encode data.bin (not done any more)", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  (void)backup::crc32Of(data);
  t.set("  CRC-32", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  const unsigned workers = backup::ParallelDeflate::defaultWorkers();
  backup::DeflatedEntry packed;
  {
    backup::ParallelDeflate deflate(workers);
    deflate.append(data);
    packed = *deflate.finish();
  }
  t.set("  deflate in chunks, level 6, " + std::to_string(workers) + " threads", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  const std::size_t single = deflateAt(data, Z_DEFAULT_COMPRESSION);
  t.set("  deflate, level 6, one stream (as before)", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  const std::size_t fast = deflateAt(data, 1);
  t.set("  deflate at level 1 (for comparison)", "ms", "", n, fmt(msSince(t0), 0));
  t0 = Clock::now();
  {
    backup::FileSink sink((out / "stage.bin").string());
    for (const std::string& piece : packed.pieces) (void)sink.write(piece);
    (void)sink.close();
  }
  t.set("  write and flush to disk", "ms", "", n, fmt(msSince(t0), 0));
  t.set("  data.bin / archive / one stream / level 1", "MiB", "", n,
        fmt(static_cast<double>(data.size()) / 1048576.0) + " / " + fmt(size) + " / " +
            fmt(static_cast<double>(single) / 1048576.0) + " / " + fmt(static_cast<double>(fast) / 1048576.0));

  // The archive's data.bin against the old decode and encode of the same
  // rows: the same bytes but for the time of the export.
  {
    std::ifstream in(lastArchive, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto entries = *backup::readZipDirectory(zip);
    std::string got = *backup::readZipEntry(zip, entries.at(1), std::size_t{1} << 32);
    b.ExportedAt = nlohmann::ordered_json::parse(*backup::readZipEntry(zip, entries.at(0), 1 << 16))["at"];
    t.set("  data.bin as decode + encode would write it", "", "", n, got == backup::bundleJson(b) ? "same bytes" : "DIFFERENT");
  }

  // The model loaded here, alone: no server, no backup beside it.
  views::forgetLiveRepairs(*store, store->lock());
  t0 = Clock::now();
  {
    auto held = store->lock();
    (void)views::allRepairs(*store, held);
  }
  t.set("model load in process (no server, no backup)", "ms", "", n, fmt(msSince(t0), 0));
  store->Close();
}

// The shop a size stands for: three repairs in ten make a customer; one in
// fifty more was deleted.
bench::ShopShape shapeOf(int n) { return {n, std::max(1, n * 3 / 10), n / 50}; }

// --seed-only DIR N: the database alone, for profiling the program on it
// (ProgramData=DIR/pd HOME=DIR/home NORVANE_HEADLESS=1 build/norvane).
int seedOnly(const fs::path& root, int n, const std::string& key) {
  const fs::path pd = root / "pd", home = root / "home";
  fs::create_directories(pd / "Norvane Software");
  fs::create_directories(home);
  const std::string db = (pd / "Norvane Software" / "norvane.db").string();
  auto store = domain::OpenShop(db, key);
  if (!store) {
    std::fprintf(stderr, "%s: %s\n", db.c_str(), store.error().text.c_str());
    return 1;
  }
  bench::seedShop(**store, shapeOf(n));
  {
    auto held = (*store)->lock();
    store::Statement st(held.db(),
                        "SELECT count(*), sum(deleted), sum(length(data)), "
                        "sum(json_array_length(data,'$.history')) - count(*), sum(json_array_length(data,'$.payments')), "
                        "sum(json_array_length(data,'$.costs')), "
                        "sum(deleted=0 AND status IN ('DEPOSITED','QUEUED','IN_PROGRESS','WAITING_PART','COMPLETED')), "
                        "(SELECT count(DISTINCT CASE WHEN json_extract(data,'$.customerPhone') IS NULL "
                        "THEN 'name:' || lower(json_extract(data,'$.customerName')) ELSE json_extract(data,'$.customerPhone') END) "
                        "FROM repairs WHERE deleted=0), (SELECT sum(length(payload)) FROM outbox) FROM repairs");
    if (st.step())
      std::printf("rows %lld (deleted %lld), repair JSON %.1f MiB; status changes %lld, payments %lld, costs %lld; "
                  "in the workshop %lld; customers %lld; outbox payloads %.1f MiB\n",
                  static_cast<long long>(st.integer(0)), static_cast<long long>(st.integer(1)),
                  static_cast<double>(st.integer(2)) / 1048576.0, static_cast<long long>(st.integer(3)),
                  static_cast<long long>(st.integer(4)), static_cast<long long>(st.integer(5)),
                  static_cast<long long>(st.integer(6)), static_cast<long long>(st.integer(7)),
                  static_cast<double>(st.integer(8)) / 1048576.0);
  }
  (*store)->Close();
  std::printf("%s: %d repairs, %.1f MiB\n", db.c_str(), n, static_cast<double>(fs::file_size(db)) / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  std::vector<Candidate> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed-only" && i + 2 < argc) {
      return seedOnly(fs::absolute(argv[i + 1]), std::atoi(argv[i + 2]), store::DBKey(store::MachineFingerprint()));
    } else if (arg == "--program" && i + 1 < argc) {
      const std::string spec = argv[++i];
      const auto eq = spec.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "--program takes LABEL=PATH\n");
        return 2;
      }
      programs.push_back({spec.substr(0, eq), fs::absolute(spec.substr(eq + 1)).string()});
    } else {
      sizes.push_back(std::atoi(arg.c_str()));
    }
  }
  if (sizes.empty()) sizes = {50000, 100000};
  if (programs.empty())
    programs.push_back({"", (fs::absolute(argv[0]).parent_path().parent_path() / "norvane").string()});
  for (const Candidate& c : programs)
    if (!fs::exists(c.exe)) {
      std::fprintf(stderr, "no program at %s\n", c.exe.c_str());
      return 1;
    }
  const std::string key = store::DBKey(store::MachineFingerprint());

  Table table;
  std::vector<std::string> columns;
  for (int n : sizes) {
    for (const Candidate& c : programs) columns.push_back(columnOf(n, c));
    std::string tmpl = (fs::temp_directory_path() / "norvane-scale-bench-XXXXXX").string();
    const fs::path root = mkdtemp(tmpl.data());
    const fs::path pd = root / "pd", home = root / "home";
    fs::create_directories(pd / "Norvane Software");
    fs::create_directories(home);
    const std::string db = (pd / "Norvane Software" / "norvane.db").string();
    std::fprintf(stderr, "%d repairs: seeding\n", n);
    {
      auto store = *domain::OpenShop(db, key);
      bench::seedShop(*store, shapeOf(n));
      store->Close();
    }
    // The rows below the programs' are this bench's own code: one column.
    const std::string first = columnOf(n, programs.back());
    table.set("database file", "MiB", "", first, fmt(static_cast<double>(fs::file_size(db)) / 1048576.0));
    std::fprintf(stderr, "%d repairs: the program%s over HTTP\n", n, programs.size() > 1 ? "s" : "");
    measureServer(table, n, programs, pd, home);
    std::fprintf(stderr, "%d repairs: backup\n", n);
    measureBackup(table, first, db, key, root / "backups");
    fs::remove_all(root);
  }
  table.print(columns);
  return 0;
}
