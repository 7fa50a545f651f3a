// The real programs as processes, for the cloud service's end-to-end
// tests: build/norvane-cloud serving or running one command, and the
// desktop program build/norvane started headless and pointed at it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/tcp_socket.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane::cloudtest {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::EnvChanges;

// One reply; status -1 when none came.
struct Reply {
  int status = -1;
  std::string body;
  httplib::Headers headers;
  Json json() const { return Json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Reply& r) {
  return os << "status " << r.status << " body " << r.body.substr(0, 300);
}

// One request on client (plain or TLS), with the tests' time limits.
template <class Client>
Reply exchange(Client& client, const std::string& method, const std::string& path, const std::string& body,
               const httplib::Headers& headers) {
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(60, 0);
  client.set_write_timeout(60, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = headers;
  req.body = body;
  Reply reply;
  if (auto res = client.send(req)) {
    reply.status = res->status;
    reply.body = res->body;
    reply.headers = res->headers;
  }
  return reply;
}

// A body without a Content-Type goes as JSON.
inline Reply send(int port, const std::string& method, const std::string& path, const std::string& body,
                  const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", port);
  httplib::Headers sent = headers;
  if (!body.empty() && !sent.count("Content-Type")) sent.emplace("Content-Type", "application/json");
  return exchange(client, method, path, body, sent);
}

// A loopback port free now, for a service that must come back on the same
// port after a restart, taken below the system's range for outgoing
// connections: a port from that range may be given to any connection made
// meanwhile (there are thousands when tests run in parallel), and the
// restart could not bind. 0 when none could be had.
inline int freePort() {
  int low = 32768;
  if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d", &low) != 1) low = 32768;
    std::fclose(f);
  }
  const int from = 10000, span = std::max(low - from, 1);
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = from + static_cast<int>(pick() % static_cast<unsigned>(span));
    if (platform::TcpListener::open("127.0.0.1", port)) return port;
  }
  return 0;
}

// norvane-cloud serving on the database conninfo names, on a port the
// system picks unless args say otherwise.
class CloudProgram {
 public:
  explicit CloudProgram(const std::string& conninfo, EnvChanges env = {},
                        std::vector<std::string> args = {"--listen", "127.0.0.1:0"}) {
    env["DATABASE_URL"] = conninfo;
    std::vector<std::string> argv{testing::builtProgram("norvane-cloud")};
    argv.insert(argv.end(), args.begin(), args.end());
    p_ = std::make_unique<testing::BackgroundProcess>(argv, env);
    testing::eventually([&] { return p_->out().find('\n') != std::string::npos || !p_->running(); }, 60s);
    std::smatch m;
    const std::string out = p_->out();
    if (std::regex_match(out, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)\n)"))) port_ = std::stoi(m[1]);
  }
  ~CloudProgram() {
    if (p_->running()) p_->stop(SIGTERM, 20s);
  }
  CloudProgram(const CloudProgram&) = delete;
  CloudProgram& operator=(const CloudProgram&) = delete;

  // Whether it printed its one line; port() and url() then name it.
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  testing::BackgroundProcess& process() { return *p_; }
  // Its exit code after sig, -1 when it did not end within 20 s.
  int stop(int sig = SIGTERM) { return p_->stop(sig, 20s); }

  Reply post(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) const {
    return send(port_, "POST", path, body, headers);
  }
  Reply post(const std::string& path, const Json& body, const httplib::Headers& headers = {}) const {
    return post(path, body.dump(), headers);
  }
  Reply get(const std::string& path, const httplib::Headers& headers = {}) const {
    return send(port_, "GET", path, "", headers);
  }

 private:
  std::unique_ptr<testing::BackgroundProcess> p_;
  int port_ = 0;
};

// One command of norvane-cloud on the database, with input as its
// standard input.
inline testing::ProcessResult cloudCommand(const std::string& conninfo, std::vector<std::string> args,
                                           const std::string& input = "", EnvChanges env = {}) {
  testing::TempDir dir;
  const std::string in = dir.file("stdin");
  testing::writeFileBytes(in, input);
  if (!env.count("DATABASE_URL")) env["DATABASE_URL"] = conninfo;
  args.insert(args.begin(), testing::builtProgram("norvane-cloud"));
  return testing::runProcess(args, env, in);
}

// An owner, a shop and a fresh pairing code, made through the command line.
struct PairingSetup {
  std::string shopId, code;
};
inline PairingSetup makeShop(const std::string& conninfo, const std::string& email, const std::string& name) {
  PairingSetup s;
  auto account = cloudCommand(conninfo, {"--create-account", email}, "correct horse battery\n");
  EXPECT_EQ(account.exitCode, 0) << account.err;
  auto shop = cloudCommand(conninfo, {"--create-shop", email, name});
  EXPECT_EQ(shop.exitCode, 0) << shop.err;
  if (!shop.out.empty()) s.shopId = shop.out.substr(0, shop.out.size() - 1);
  auto code = cloudCommand(conninfo, {"--pairing-code", s.shopId});
  EXPECT_EQ(code.exitCode, 0) << code.err;
  if (!code.out.empty()) s.code = code.out.substr(0, code.out.size() - 1);
  return s;
}

// The desktop program, headless, on its own data folder, pushing to
// server with token.
class DesktopProgram {
 public:
  DesktopProgram(const testing::TempDir& data, const testing::TempDir& home, const std::string& server,
                 const std::string& token)
      : p_({testing::builtProgram("norvane")}, {{"NORVANE_HEADLESS", "1"},
                                                 {"ProgramData", data.path().string()},
                                                 {"HOME", home.path().string()},
                                                 {"NORVANE_SERVER", server},
                                                 {"NORVANE_TOKEN", token}}) {
    testing::eventually([&] { return p_.out().find('\n') != std::string::npos || !p_.running(); }, 30s);
    std::smatch m;
    const std::string line = p_.out();
    if (!std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]+))"))) return;
    port_ = std::stoi(m[1]);
    session_ = m[2];
  }
  ~DesktopProgram() {
    if (p_.running()) p_.stop(SIGTERM, 30s);
  }
  bool started() const { return port_ > 0; }
  testing::BackgroundProcess& process() { return p_; }
  int stop() { return p_.stop(SIGTERM, 30s); }

  // One API call with the session; the reply's JSON, null (and a test
  // failure) when the status is not want.
  Json call(const std::string& method, const std::string& path, const Json& body = nullptr, int want = 200) {
    httplib::Headers headers{{"X-Session", session_}};
    // A bodiless POST still says its length, as browsers do.
    if (body.is_null() && method != "GET") headers.emplace("Content-Length", "0");
    const Reply r = send(port_, method, path, body.is_null() ? "" : body.dump(), headers);
    EXPECT_EQ(r.status, want) << method << " " << path << ": " << r;
    if (r.status != want) return nullptr;
    return r.json();
  }
  Json syncState() { return call("GET", "/api/sync/state"); }

 private:
  testing::BackgroundProcess p_;
  int port_ = 0;
  std::string session_;
};

}  // namespace norvane::cloudtest
