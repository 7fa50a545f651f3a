// norvane-cloud as operators and scripts run it: its command line, its one
// line when it serves, its end on a stop signal, its health route and the
// requests it refuses before reading them, against a real PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "cloud/program_harness.h"
#include "platform/tcp_socket.h"
#include "support/loopback.h"
#include "support/postgres.h"

namespace norvane::cloudtest {
namespace {

using testing::PostgresServer;

// The tests run norvane-cloud as a separate process and judge it by its exit code, its output and
// its answers on the wire. cloudCommand is for runs that end by themselves, CloudProgram for one
// that serves until stop(). Refusals are listed in tables, each row naming its case for the
// failure message. The health test makes a PostgreSQL server of its own because it stops it under
// the running program; the others use the fixture's.
class ProgramCommandLine : public testing::PostgresTest {};

TEST_F(ProgramCommandLine, RefusesWhatItCannotDoWithAReason) {
  // Port 0 lets the system pick a free port. The listener stays open to the end of the test, so
  // the port is still taken when its case runs.
  auto taken = platform::TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(taken) << taken.error().text;
  const std::string inUse = "127.0.0.1:" + std::to_string((*taken)->port());
  // A host that starts with a slash is a socket folder to libpq, so the connection fails without
  // any network. The password is there to be searched for in the error text.
  const std::string unreachable = "host=/nonexistent-norvane dbname=x user=u password=hunter2-secret";
  const struct {
    const char* name;
    std::vector<std::string> args;
    EnvChanges env;
    std::string reason;  // a part of standard error
  } cases[] = {
      {"an unknown option", {"--bogus"}, {}, "unknown or missing arguments"},
      {"a shop without its name", {"--create-shop", "owner@example.dz"}, {}, "unknown or missing arguments"},
      {"--listen without its address", {"--listen"}, {}, "unknown or missing arguments"},
      {"a listen address by name", {"--listen", "localhost:8080"}, {}, "--listen: 'localhost:8080' is not"},
      {"a port beyond 65535", {"--listen", "127.0.0.1:70000"}, {}, "the port must be 0 to 65535"},
      {"a port in use", {"--listen", inUse}, {}, "cannot listen on " + inUse + ": "},
      {"no database named", {}, {{"DATABASE_URL", std::nullopt}}, "DATABASE_URL is not set"},
      {"an empty database name", {"--pairing-code", "x"}, {{"DATABASE_URL", ""}}, "DATABASE_URL is not set"},
      {"a database out of reach", {}, {{"DATABASE_URL", unreachable}}, "cannot migrate the database: "},
      {"an account without a password", {"--create-account", "owner@example.dz"}, {}, "no password on standard input"},
      {"a host list that is not one", {"--listen", "127.0.0.1:0"}, {{"NORVANE_CLOUD_HOSTS", "a b"}},
       "NORVANE_CLOUD_HOSTS: 'a b' is not a host name"},
      {"a proxy that is no address", {"--listen", "127.0.0.1:0"}, {{"NORVANE_TRUSTED_PROXIES", "proxy.local"}},
       "NORVANE_TRUSTED_PROXIES: 'proxy.local' is not"},
  };
  for (const auto& k : cases) {
    // The empty text is the program's standard input, which is why --create-account finds no
    // password.
    const auto r = cloudCommand(conninfo(), k.args, "", k.env);
    EXPECT_EQ(r.exitCode, 1) << k.name << ": " << r.err;
    EXPECT_NE(r.err.find(k.reason), std::string::npos) << k.name << ": " << r.err;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the program's name.
    EXPECT_EQ(r.err.rfind("norvane-cloud: ", 0), 0u) << k.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << k.name;
    EXPECT_EQ(r.err.find("hunter2-secret"), std::string::npos) << k.name << ": the password is shown";
  }
}

TEST_F(ProgramCommandLine, ServesAfterOneLineUntilAskedToStop) {
  // Each signal gets a new process on the same database, so the second start also covers a
  // database that is already migrated.
  for (int sig : {SIGTERM, SIGINT}) {
    CloudProgram cloud(conninfo());
    ASSERT_TRUE(cloud.started()) << cloud.process().out() << cloud.process().err();
    // The whole output is compared, so a second line or a wrong port would fail.
    EXPECT_EQ(cloud.process().out(), "listening on " + cloud.url() + "\n");
    const Reply health = cloud.get("/healthz");
    EXPECT_EQ(health.status, 200) << health;
    EXPECT_EQ(health.body, "{\"ok\":true}\n");
    EXPECT_EQ(health.header("Cache-Control"), "no-store");
    EXPECT_EQ(cloud.stop(sig), 0) << sig;
    // Read after the stop, so that anything printed while shutting down counts too.
    EXPECT_EQ(cloud.process().err(), "") << sig;
    // The port is closed with it.
    EXPECT_FALSE(testing::LoopbackClient(cloud.port()).connected()) << sig;
  }
  // It migrated the database before serving.
  EXPECT_NE(sql("SELECT count(*) FROM schema_migrations").one(), "0");
}

// Its own server, stopped and started under it: /healthz says so, and the
// service finds the database again by itself.
TEST(ProgramHealth, TellsWhetherTheDatabaseAnswers) {
  PostgresServer pg;
  ASSERT_TRUE(pg.ok()) << pg.error();
  auto db = pg.createDatabase();
  ASSERT_TRUE(db) << pg.error();
  CloudProgram cloud(pg.conninfo(*db));
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  EXPECT_EQ(cloud.get("/healthz").status, 200);
  ASSERT_TRUE(pg.stop(PostgresServer::Stop::Immediate)) << pg.error();
  const Reply down = cloud.get("/healthz");
  EXPECT_EQ(down.status, 503) << down;
  EXPECT_EQ(down.body, "{\"ok\":false,\"error\":\"DATABASE_UNAVAILABLE\"}\n");
  ASSERT_TRUE(pg.start()) << pg.error();
  // Asked once, without a retry: the first request after the database is back must already
  // succeed.
  const Reply up = cloud.get("/healthz");
  EXPECT_EQ(up.status, 200) << up;
  EXPECT_EQ(cloud.stop(), 0);
}

// The policy as the wire sees it: each refusal before the body is read.
TEST_F(ProgramCommandLine, RefusesRequestsItsPolicyDoesNotAdmit) {
  CloudProgram cloud(conninfo());
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  // This is the service's own address. Used as the Origin below it is refused all the same, so a
  // page counts as foreign even when it names the service itself.
  const std::string host = "127.0.0.1:" + std::to_string(cloud.port());
  // The large bodies are one byte over their limits: (8u << 20) + 1 is 8,388,609 and (64u << 10) +
  // 1 is 65,537. For /healthz a single byte is already too much.
  const struct {
    const char* name;
    std::string method, path;
    std::string body;
    httplib::Headers headers;
    int status;
    const char* code;
  } cases[] = {
      {"another host", "POST", "/api/software/sync", "{}", {{"Host", "evil.example"}}, 403, "FORBIDDEN_HOST"},
      {"a browser's page", "POST", "/api/software/pair", "{}", {{"Origin", "http://" + host}}, 403, "FORBIDDEN_ORIGIN"},
      {"a read of sync", "GET", "/api/software/sync", "", {}, 405, "METHOD_NOT_ALLOWED"},
      {"a route it does not have", "POST", "/api/software/nope", "{}", {}, 404, "NOT_FOUND"},
      {"the desktop's route", "GET", "/api/status", "", {}, 404, "NOT_FOUND"},
      {"a push over 8 MiB", "POST", "/api/software/sync", std::string((8u << 20) + 1, ' '), {}, 413,
       "PAYLOAD_TOO_LARGE"},
      {"a pairing over 64 KiB", "POST", "/api/software/pair", std::string((64u << 10) + 1, ' '), {}, 413,
       "PAYLOAD_TOO_LARGE"},
      {"an export over 64 KiB", "POST", "/api/software/export", std::string((64u << 10) + 1, ' '), {}, 413,
       "PAYLOAD_TOO_LARGE"},
      {"a body to healthz", "GET", "/healthz", "x", {}, 413, "PAYLOAD_TOO_LARGE"},
  };
  for (const auto& k : cases) {
    const Reply r = send(cloud.port(), k.method, k.path, k.body, k.headers);
    EXPECT_EQ(r.status, k.status) << k.name << ": " << r;
    EXPECT_EQ(r.body, std::string("{\"ok\":false,\"error\":\"") + k.code + "\"}\n") << k.name;
  }
  // A chunked body is refused, and so is a head that never ends.
  testing::LoopbackClient chunked(cloud.port());
  // Written by hand on a raw socket. The chunked body is complete, one chunk of one byte and the
  // closing one, so the 411 is due to the encoding and not to a request cut short.
  ASSERT_TRUE(chunked.send("POST /api/software/sync HTTP/1.1\r\nHost: " + host +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n0\r\n\r\n"));
  EXPECT_EQ(chunked.readUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })
                .rfind("HTTP/1.1 411 ", 0),
            0u);
  // Bodies at their limits reach the service, which reads them (and finds
  // no envelope); so does one nested past what is ever read.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  for (const auto& [path, body] : {std::pair<std::string, std::string>{"/api/software/sync", std::string(8u << 20, ' ')},
                                   {"/api/software/pair", std::string(64u << 10, ' ')},
                                   {"/api/software/export", std::string(64u << 10, ' ')},
                                   {"/api/software/sync", deep}}) {
    const Reply r = cloud.post(path, body);
    // Status 200 with BAD_REQUEST is the service's own answer. A refusal by the policy would have
    // shown a 4xx status, as in the table above.
    EXPECT_EQ(r.status, 200) << path << ": " << r;
    EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"BAD_REQUEST\"}\n") << path;
  }
}

TEST_F(ProgramCommandLine, AnswersOnlyUnderTheHostNamesItIsGiven) {
  // The list mixes upper and lower case, has a space after the comma, and gives a port for one
  // name only.
  CloudProgram cloud(conninfo(), {{"NORVANE_CLOUD_HOSTS", "Cloud.Example.dz, api.example.dz:8443"}});
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  const std::string own = "127.0.0.1:" + std::to_string(cloud.port());
  // Case does not matter, but a name listed with a port matches only with that port:
  // api.example.dz alone gets 403. Once hosts are listed, the loopback address and localhost are
  // refused as well, although the loopback address serves in the tests that set no list.
  for (const auto& [host, status] : {std::pair<std::string, int>{"cloud.example.dz", 200},
                                     {"CLOUD.EXAMPLE.DZ", 200}, {"api.example.dz:8443", 200},
                                     {"api.example.dz", 403}, {own, 403}, {"localhost:" + std::to_string(cloud.port()), 403}}) {
    EXPECT_EQ(cloud.get("/healthz", {{"Host", host}}).status, status) << host;
  }
}

}  // namespace
}  // namespace norvane::cloudtest
