/*
 * Runs a private PostgreSQL cluster for tests. The constructor makes a temporary folder, starts a
 * watchdog that cleans up if the test process dies, runs initdb and starts the server; the first
 * step to fail leaves its reason in error_ and ends construction. Server tools go through
 * asOwner(), which switches to the postgres user when the tests run as root, while SQL goes
 * through runSql() on a new connection per call. The test fixture creates a database before each
 * test and drops it afterwards, so tests can share one server without sharing data.
 */
#include "support/postgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

extern char** environ;

namespace norvane::testing {
namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";

bool asRoot() { return geteuid() == 0; }

// A port that was free a moment ago on 127.0.0.1 (0 when none could be had);
// the server may still lose it to another process, which start() handles.
int freeLoopbackPort() {
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. Closing
  // the socket releases it for the server.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// A libpq connection string value, quoted.
std::string quoted(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    // Within quotes libpq treats backslash as the escape character, so it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string describe(const ProcessResult& r) {
  return "exit " + std::to_string(r.exitCode) + ": " + r.out + r.err;
}

struct PgConnClose {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct PgResultClear {
  void operator()(PGresult* r) const { PQclear(r); }
};

}  // namespace

PostgresServer::PostgresServer(Options options) : PostgresServer(options, {}) {}

// After an early return the destructor still runs through the delegating constructor or a finished
// one, so it checks each resource before releasing it.
PostgresServer::PostgresServer(Options options, std::vector<std::string> settings)
    : options_(options), settings_(std::move(settings)) {
  // The socket's path must stay under the system's 107 bytes.
  std::string base = std::filesystem::temp_directory_path().string();
  // With a base of 60 bytes the folder takes 78, and a socket name such as /.s.PGSQL.65535 adds
  // 15, which makes 93.
  if (base.size() > 60) base = "/tmp";
  std::string pattern = base + "/norvane-pg-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a folder under " + base;
    return;
  }
  folder_ = pattern;
  data_ = folder_ + "/data";
  logPath_ = folder_ + "/server.log";

  // PostgreSQL refuses to run as root. The folder changes hands before initdb, which has to create
  // the data folder in it as the postgres user.
  if (asRoot()) {
    const passwd* pw = getpwnam("postgres");
    if (!pw) {
      error_ = "running as root, PostgreSQL needs the 'postgres' system user (Debian's postgresql package)";
      return;
    }
    if (chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error_ = "cannot give " + folder_ + " to the postgres user";
      return;
    }
  }

  // The watchdog: reads until this process's end closes the pipe, then
  // stops the server and removes the folder. Nothing else holds the
  // pipe's writing end (close-on-exec).
  std::string ctl;
  for (const auto& part : asOwner({kBin + "pg_ctl", "-D", data_, "-m", "immediate", "-s", "-w", "stop"}))
    ctl += shellQuoted(part) + " ";
  // Started before initdb, so that a test process killed during the setup still leaves no folder
  // behind.
  auto watchdog = startWatchdog(ctl + ">/dev/null 2>&1; rm -rf " + shellQuoted(folder_));
  if (!watchdog) {
    error_ = watchdog.error().text;
    return;
  }
  watchdogPid_ = watchdog->pid;
  watchdogPipe_ = watchdog->pipe;

  const ProcessResult init = runProcess(asOwner({kBin + "initdb", "-D", data_, "-A", "trust", "-U", "postgres",
                                                 "-E", "UTF8", "--locale=C", "-N", "--no-instructions"}));
  if (init.exitCode != 0) {
    error_ = "initdb failed, " + describe(init);
    return;
  }
  // Set once the cluster exists on disk; whether the server then starts is recorded separately in
  // running_.
  made_ = true;
  start();
}

PostgresServer::~PostgresServer() {
  if (running_) stop(Stop::Immediate);
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  // Closing the pipe must come before waitpid: the watchdog ends only after it reads end of file,
  // so waiting first would hang. Its script then finds the server stopped and the folder gone.
  if (watchdogPipe_ >= 0) close(watchdogPipe_);
  if (watchdogPid_ > 0) {
    int status = 0;
    waitpid(watchdogPid_, &status, 0);
  }
}

// Built on first use and destroyed at normal process exit, so all callers share one cluster.
PostgresServer& PostgresServer::shared() {
  static PostgresServer server;
  return server;
}

std::vector<std::string> PostgresServer::asOwner(std::vector<std::string> argv) const {
  if (!asRoot()) return argv;
  // The postgres user may not enter the tests' working folder: its tools
  // would warn about it, so they run from the cluster's own.
  std::vector<std::string> full = {"/usr/sbin/runuser", "-u", "postgres", "--", "/usr/bin/env", "-C", folder_};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::string PostgresServer::conninfo(const std::string& database) const {
  return "host=" + quoted(folder_) + " port=" + std::to_string(port_) + " user=postgres dbname=" + quoted(database);
}

std::string PostgresServer::tcpConninfo(const std::string& database) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + quoted(database);
}

// Makes a single start attempt on the current port_ and leaves running_ and error_ to start().
// pg_ctl hands the -o string to a shell, which is why the folder and each extra setting are
// shell-quoted. The -w flag makes it wait, here up to 60 seconds, until the server is ready.
bool PostgresServer::startOnce(std::string& why) {
  std::string settings = "-k " + shellQuoted(folder_) + " -p " + std::to_string(port_) +
                         " -c max_connections=200 -c fsync=off -c timezone=UTC";
  settings += options_.tcp ? " -c listen_addresses=127.0.0.1" : " -c listen_addresses=''";
  for (const std::string& s : settings_) settings += " -c " + shellQuoted(s);
  const ProcessResult r = runProcess(
      asOwner({kBin + "pg_ctl", "-D", data_, "-l", logPath_, "-w", "-s", "-t", "60", "-o", settings, "start"}));
  if (r.exitCode == 0) return true;
  why = "pg_ctl start failed, " + describe(r);
  return false;
}

bool PostgresServer::start() {
  if (running_) return true;
  if (!options_.tcp) {
    // Without TCP the port only names the socket file in our own folder.
    std::string why;
    if (!startOnce(why)) {
      error_ = why + "\n" + log();
      return false;
    }
    running_ = true;
    return true;
  }
  // A restart keeps its port, which clients already hold.
  std::string why;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!portChosen_) port_ = freeLoopbackPort();
    // pg_ctl appends to the log, so remembering its length lets the check below see only what this
    // attempt wrote, not an earlier attempt's lost port.
    const std::size_t logBefore = log().size();
    if (startOnce(why)) {
      running_ = true;
      portChosen_ = true;
      return true;
    }
    const std::string tail = log().substr(std::min(logBefore, log().size()));
    const bool lostPort = tail.find("could not bind") != std::string::npos ||
                          tail.find("could not create any TCP/IP sockets") != std::string::npos;
    // Only a lost port is worth another try, and only while the port may still change. Any other
    // failure would repeat itself.
    if (!lostPort || portChosen_) break;
  }
  error_ = why + "\n" + log();
  return false;
}

// Fast disconnects the clients and shuts down in order; immediate skips the shutdown checkpoint,
// so the next start goes through recovery. On failure running_ stays true, and a later call tries
// again.
bool PostgresServer::stop(Stop how) {
  if (!running_) return true;
  const ProcessResult r = runProcess(asOwner({kBin + "pg_ctl", "-D", data_, "-m",
                                              how == Stop::Fast ? "fast" : "immediate", "-w", "-s", "-t", "60",
                                              "stop"}));
  if (r.exitCode != 0) {
    error_ = "pg_ctl stop failed, " + describe(r);
    return false;
  }
  running_ = false;
  return true;
}

std::string PostgresServer::log() const { return readFileBytes(logPath_); }

std::optional<std::string> PostgresServer::createDatabase() {
  // Static, so names stay distinct across all servers in this process: test_1, test_2 and so on.
  static int counter = 0;
  const std::string name = "test_" + std::to_string(++counter);
  const SqlRows r = runSql(conninfo("postgres"), "CREATE DATABASE " + name);
  if (!r.ok()) {
    error_ = "CREATE DATABASE: " + r.error;
    return std::nullopt;
  }
  return name;
}

bool PostgresServer::dropDatabase(const std::string& name) {
  // FORCE ends connections a test left open, which would otherwise block the drop. It runs from
  // the postgres database because a database cannot be dropped from within.
  return runSql(conninfo("postgres"), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").ok();
}

std::string SqlRows::one() const {
  // No rows, no columns and a null first cell all give an empty string.
  if (rows.empty() || rows[0].empty() || !rows[0][0]) return "";
  return *rows[0][0];
}

SqlRows runSql(const std::string& conninfo, const std::string& sql) {
  SqlRows out;
  std::unique_ptr<PGconn, PgConnClose> conn(PQconnectdb(conninfo.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    out.error = PQerrorMessage(conn.get());
    return out;
  }
  std::unique_ptr<PGresult, PgResultClear> res(PQexec(conn.get(), sql.c_str()));
  const ExecStatusType st = PQresultStatus(res.get());
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    out.error = PQresultErrorMessage(res.get());
    // PQexec can return a null result, which counts as a fatal error but carries no text; the
    // connection then has the message.
    if (out.error.empty()) out.error = PQerrorMessage(conn.get());
    return out;
  }
  for (int row = 0; row < PQntuples(res.get()); ++row) {
    auto& cells = out.rows.emplace_back();
    for (int col = 0; col < PQnfields(res.get()); ++col) {
      // Null stays distinct from an empty string. The explicit length keeps the value whole
      // whatever bytes it holds.
      if (PQgetisnull(res.get(), row, col)) cells.emplace_back(std::nullopt);
      else cells.emplace_back(std::string(PQgetvalue(res.get(), row, col), PQgetlength(res.get(), row, col)));
    }
  }
  return out;
}

void PostgresTest::SetUp() {
  PostgresServer& s = server();
  ASSERT_TRUE(s.ok()) << s.error();
  // An earlier test may have stopped the server, so it is started again here.
  if (!s.running()) {
    ASSERT_TRUE(s.start()) << s.error();
  }
  auto db = s.createDatabase();
  ASSERT_TRUE(db) << s.error();
  database_ = *db;
  conninfo_ = s.conninfo(database_);
}

void PostgresTest::TearDown() {
  PostgresServer& s = server();
  // TearDown also runs when SetUp failed, and then there may be no database to drop.
  if (!database_.empty() && s.running()) s.dropDatabase(database_);
}

}  // namespace norvane::testing
