// norvane-cloud: the cloud service every shop's program pushes to.
//
//   norvane-cloud [--listen ADDR:PORT]          serves (default 127.0.0.1:8080)
//   norvane-cloud --create-account EMAIL        the password on standard input
//   norvane-cloud --create-shop EMAIL NAME      prints the shop's id
//   norvane-cloud --pairing-code SHOP_ID        prints the code
//
// Every form uses the database DATABASE_URL names (a libpq connection
// string), migrated first. Exit 0 on success, 1 with a reason on standard
// error. Serving prints "listening on http://ADDR:PORT" once it accepts
// connections and ends cleanly on SIGTERM or SIGINT. Its settings:
// NORVANE_CLOUD_HOSTS and NORVANE_TRUSTED_PROXIES (cloud/cloud_policy.h).
// Nothing secret (password, token, code given by a client, connection
// string) is ever written out.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/cloud_policy.h"
#include "cloud/cloud_routes.h"
#include "cloud/service.h"
#include "http/http_front.h"
#include "platform/folders.h"
#include "platform/signals.h"
#include "platform/tcp_socket.h"

namespace norvane::cloud {
namespace {

constexpr char kUsage[] =
    "usage: norvane-cloud [--listen ADDR:PORT]\n"
    "       norvane-cloud --create-account EMAIL   (the password on standard input)\n"
    "       norvane-cloud --create-shop EMAIL NAME\n"
    "       norvane-cloud --pairing-code SHOP_ID\n"
    "The database: DATABASE_URL (a libpq connection string).\n";
constexpr char kDefaultListen[] = "127.0.0.1:8080";
// Database connections of one instance; requests beyond wait for one.
constexpr int kPoolSize = 16;

int fail(const std::string& reason) {
  std::fprintf(stderr, "norvane-cloud: %s\n", reason.c_str());
  return 1;
}

// Opened and migrated, or null after saying why.
std::unique_ptr<Service> openService() {
  const std::string url = platform::getEnv("DATABASE_URL");
  if (url.empty()) {
    fail("DATABASE_URL is not set (a libpq connection string, e.g. postgresql:///norvane?host=/run/postgresql)");
    return nullptr;
  }
  ServiceOptions options;
  // The database's own messages about our faults, for the operator.
  options.log = [](std::string_view line) {
    std::fprintf(stderr, "norvane-cloud: %.*s\n", static_cast<int>(line.size()), line.data());
  };
  std::unique_ptr<Service> service = Service::Open(url, kPoolSize, std::move(options));
  if (Status migrated = service->Migrate(); !migrated) {
    fail("cannot migrate the database: " + migrated.error().text);
    return nullptr;
  }
  return service;
}

int printResult(const Result<std::string>& r) {
  if (!r) return fail(r.error().text);
  std::printf("%s\n", r->c_str());
  return 0;
}

int createAccount(const std::string& email) {
  std::string password;
  if (!std::getline(std::cin, password)) return fail("no password on standard input");
  if (!password.empty() && password.back() == '\r') password.pop_back();
  auto service = openService();
  if (!service) return 1;
  return printResult(service->CreateAccount(email, password));
}

int serve(const std::string& listenText) {
  // Before any thread starts, so that every thread leaves the stop
  // signals to the wait below.
  platform::prepareStopRequest();
  auto listen = parseListenAddress(listenText);
  if (!listen) return fail("--listen: " + listen.error().text);
  auto proxies = parseTrustedProxies(platform::getEnv("NORVANE_TRUSTED_PROXIES"));
  if (!proxies) return fail(proxies.error().text);
  auto service = openService();
  if (!service) return 1;
  auto listener = platform::TcpListener::open(listen->address, listen->port);
  if (!listener) return fail("cannot listen on " + listen->hostPort() + ": " + listener.error().text);
  listen->port = (*listener)->port();
  auto hosts = parseHosts(platform::getEnv("NORVANE_CLOUD_HOSTS"), *listen);
  if (!hosts) return fail(hosts.error().text);
  const CloudPolicy policy(std::move(*hosts), std::move(*proxies));
  http::HttpFront front(
      [&policy](const httplib::Request& req) { return policy.admit(req); },
      [&](const httplib::Request& req, httplib::Response& res) { answerRequest(*service, policy, req, res); },
      [](httplib::Response& res, int status, const std::string& code) { CloudPolicy::refuse(res, status, code); },
      kCloudCapacity);
  front.start(std::move(*listener));
  std::printf("listening on http://%s\n", listen->hostPort().c_str());
  std::fflush(stdout);
  platform::waitForStopRequest();
  // Requests in progress finish; no new one is taken.
  front.stop();
  return 0;
}

int run(const std::vector<std::string>& args) {
  const std::size_t n = args.size();
  if (n == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (n == 0) return serve(kDefaultListen);
  if (n == 2 && args[0] == "--listen") return serve(args[1]);
  if (n == 2 && args[0] == "--create-account") return createAccount(args[1]);
  if (n == 3 && args[0] == "--create-shop") {
    auto service = openService();
    return service ? printResult(service->CreateShop(args[1], args[2])) : 1;
  }
  if (n == 2 && args[0] == "--pairing-code") {
    auto service = openService();
    return service ? printResult(service->MakePairingCode(args[1])) : 1;
  }
  std::fputs("norvane-cloud: unknown or missing arguments\n", stderr);
  std::fputs(kUsage, stderr);
  return 1;
}

}  // namespace
}  // namespace norvane::cloud

int main(int argc, char** argv) {
  return norvane::cloud::run(std::vector<std::string>(argv + 1, argv + argc));
}
