// The PostgreSQL fixture itself: databases apart, a server stopped and
// started again keeps what was committed, several servers at once, and no
// server or folder left behind, even by a test process that dies.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/postgres.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane::testing {
namespace {

using namespace std::chrono_literals;

// The tests run real PostgreSQL servers and look at them from outside, through SQL, the file
// system and signals. Those on this fixture use its server and a database of their own, while the
// PostgresServers tests construct servers themselves, since they check how one starts, restarts
// and disappears. The last one forks a child that dies with its server running and tells the
// parent through a pipe what should vanish.
class PostgresFixture : public PostgresTest {};

TEST_F(PostgresFixture, EachTestHasItsOwnDatabase) {
  ASSERT_TRUE(sql("CREATE TABLE t(x int); INSERT INTO t VALUES (7)").ok());
  auto other = server().createDatabase();
  ASSERT_TRUE(other) << server().error();
  const SqlRows there = runSql(server().conninfo(*other), "SELECT count(*) FROM t");
  EXPECT_FALSE(there.ok());
  // The reason is checked too, so that a failed connection does not pass for a missing table.
  EXPECT_NE(there.error.find("does not exist"), std::string::npos) << there.error;
  EXPECT_EQ(sql("SELECT x FROM t").one(), "7");
  EXPECT_TRUE(server().dropDatabase(*other));
}

TEST_F(PostgresFixture, StoppedAndStartedKeepsWhatWasCommitted) {
  ASSERT_TRUE(sql("CREATE TABLE t(x int); INSERT INTO t VALUES (1)").ok());
  int expected = 1;
  // An immediate stop skips the shutdown checkpoint, so the start after it recovers from the
  // write-ahead log. The second round expects 2, which shows that the update made after the first
  // restart was kept.
  for (auto how : {PostgresServer::Stop::Fast, PostgresServer::Stop::Immediate}) {
    ASSERT_TRUE(server().stop(how)) << server().error();
    EXPECT_FALSE(server().running());
    EXPECT_FALSE(sql("SELECT 1").ok());
    ASSERT_TRUE(server().start()) << server().error();
    EXPECT_EQ(sql("SELECT x FROM t").one(), std::to_string(expected));
    ASSERT_TRUE(sql("UPDATE t SET x = x + 1").ok());
    ++expected;
  }
}

TEST(PostgresServers, SeveralAtOnceEachOnItsOwnFolderAndPort) {
  PostgresServer a(PostgresServer::Options{.tcp = true});
  PostgresServer b(PostgresServer::Options{.tcp = true});
  ASSERT_TRUE(a.running()) << a.error();
  ASSERT_TRUE(b.running()) << b.error();
  EXPECT_NE(a.port(), b.port());
  EXPECT_NE(a.folder(), b.folder());
  EXPECT_EQ(runSql(a.tcpConninfo("postgres"), "SELECT 40 + 2").one(), "42");
  EXPECT_EQ(runSql(b.conninfo("postgres"), "SELECT 'socket'").one(), "socket");
  // A restart keeps the TCP port.
  const int port = a.port();
  ASSERT_TRUE(a.stop());
  ASSERT_TRUE(a.start()) << a.error();
  EXPECT_EQ(a.port(), port);
  EXPECT_EQ(runSql(a.tcpConninfo("postgres"), "SELECT 1").one(), "1");
}

TEST(PostgresServers, RemovedWhenDone) {
  std::string folder;
  {
    PostgresServer s;
    ASSERT_TRUE(s.running()) << s.error();
    folder = s.folder();
    // Seen to exist first, so that its absence below means it was removed.
    EXPECT_TRUE(std::filesystem::exists(folder + "/data/PG_VERSION"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// A test process killed with its server running (a crash, ctest's timeout)
// leaves neither the server nor its folder.
TEST(PostgresServers, RemovedWhenTheTestProcessDies) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    PostgresServer s;
    // The first line of postmaster.pid is the process ID of the server's main process.
    std::ifstream pidFile(s.folder() + "/data/postmaster.pid");
    std::string postmaster;
    std::getline(pidFile, postmaster);
    const std::string said = s.folder() + "\n" + postmaster + "\n";
    if (write(fds[1], said.data(), said.size()) < 0) _exit(2);
    // SIGKILL cannot be caught, so the destructor of s never runs and the clean-up has to come
    // from outside this process.
    kill(getpid(), SIGKILL);
  }
  // Without closing its own write end the parent would never read the end of the pipe.
  close(fds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // False if the child left through _exit(2), when it could not write its report.
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto newline = said.find('\n');
  ASSERT_NE(newline, std::string::npos) << said;
  const std::string folder = said.substr(0, newline);
  const pid_t postmaster = static_cast<pid_t>(std::stol(said.substr(newline + 1)));
  // With 0, kill below would address the test's own process group and always succeed.
  ASSERT_GT(postmaster, 0);
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(folder); }, 30s)) << folder;
  // Signal 0 sends nothing; it only tells whether the process still exists.
  EXPECT_TRUE(eventually([&] { return kill(postmaster, 0) != 0; }, 30s)) << postmaster;
}

}  // namespace
}  // namespace norvane::testing
