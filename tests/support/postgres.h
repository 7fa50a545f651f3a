// A real PostgreSQL 15 server for the cloud tests, made with initdb in a
// temporary folder of its own and reached over a Unix socket in that folder.
//
// PostgreSQL refuses to run as root: under root the cluster belongs to the
// "postgres" system user that Debian's package creates (every server
// command runs through `runuser -u postgres --`, the folder is chowned to
// it); otherwise to the user running the tests. Authentication is "trust"
// for the superuser "postgres".
//
// Each test process has its own folder, socket and (when asked) TCP port,
// so any number of test processes can run at once (ctest -j): nothing is
// shared between them. The socket's name holds the port number but lives in
// the process's own folder, so it can never clash; a TCP listener, off
// unless asked, picks a free loopback port and tries another when the
// server says it could not bind. A watchdog process removes the cluster
// when the test process ends in any way (a crash, a kill by ctest's
// timeout), so no server outlives its tests.
//
// Binaries: /usr/lib/postgresql/15/bin (Debian's postgresql-15). Linux only.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace norvane::testing {

class PostgresServer {
 public:
  struct Options {
    bool tcp = false;  // also listen on 127.0.0.1 (port())
  };
  // initdb, then start. On failure ok() is false and error() says why,
  // with the server's log.
  PostgresServer() : PostgresServer(Options{}) {}
  explicit PostgresServer(Options options);
  // The same with server settings ("name=value") given after the tests'
  // own (which include fsync=off), so they win: a benchmark sets a real
  // server's.
  PostgresServer(Options options, std::vector<std::string> settings);
  // Stops the server at once and removes the folder.
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // The process's one server, made at the first call, removed at exit.
  // A test that stops it starts it again (PostgresTest does at SetUp).
  static PostgresServer& shared();

  // Whether the cluster was made; error() holds the last failure's text.
  bool ok() const { return made_; }
  const std::string& error() const { return error_; }

  // A libpq connection string for database over the Unix socket (the
  // same after a restart), or over TCP when the server listens there.
  std::string conninfo(const std::string& database) const;
  std::string tcpConninfo(const std::string& database) const;
  int port() const { return port_; }
  const std::string& folder() const { return folder_; }

  // A new empty database (a copy of template1, so a few milliseconds): its
  // name, or nullopt with error() set.
  std::optional<std::string> createDatabase();
  // Drops it, closing whatever is still connected to it.
  bool dropDatabase(const std::string& name);

  // Fast: clients are disconnected and the server shuts down cleanly.
  // Immediate: every process quits at once, as in a crash (recovery runs at
  // the next start). Both wait until the server is gone.
  enum class Stop { Fast, Immediate };
  bool stop(Stop how = Stop::Fast);
  // Starts it again in the same folder, on the same port; waits until it
  // accepts connections.
  bool start();
  bool running() const { return running_; }
  // The server's log so far.
  std::string log() const;

 private:
  bool startOnce(std::string& why);
  std::vector<std::string> asOwner(std::vector<std::string> argv) const;

  Options options_;
  std::vector<std::string> settings_;
  std::string folder_, data_, logPath_;
  int port_ = 5432;
  bool portChosen_ = false;
  bool made_ = false;
  bool running_ = false;
  std::string error_;
  int watchdogPipe_ = -1;
  int watchdogPid_ = -1;
};

// Rows of a query as text (SQL NULL as nullopt), or the database's message.
struct SqlRows {
  std::string error;
  std::vector<std::vector<std::optional<std::string>>> rows;
  bool ok() const { return error.empty(); }
  // The first column of the first row, "" when there is none or it is NULL.
  std::string one() const;
};
// Runs sql (any number of statements; the last one's rows) on its own
// connection.
SqlRows runSql(const std::string& conninfo, const std::string& sql);

// A test with a database of its own on the shared server, dropped after it:
// conninfo() names it.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  PostgresServer& server() { return PostgresServer::shared(); }
  const std::string& conninfo() const { return conninfo_; }
  const std::string& database() const { return database_; }
  // runSql on this test's database.
  SqlRows sql(const std::string& text) const { return runSql(conninfo_, text); }

 private:
  std::string database_, conninfo_;
};

}  // namespace norvane::testing
