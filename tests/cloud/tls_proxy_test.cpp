// The service as it faces the internet: Debian's nginx ending TLS with the
// deploy site (deploy/nginx/) in front of two instances started as their
// systemd unit (deploy/systemd/) starts them, and the real desktop program,
// headless, pushing through it over HTTPS while trusting a throw-away
// authority the way OpenSSL programs are told to (SSL_CERT_FILE); and what
// nginx keeps from the instances: slow bodies, bodies over the service's
// limits, other names, plain HTTP.
//
// The public name is "localhost", the one name every Debian machine maps
// to 127.0.0.1 without a change to /etc/hosts; the certificate is for it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/cloud_policy.h"
#include "cloud/nginx_front.h"
#include "cloud/program_harness.h"
#include "cloud/service.h"
#include "platform/https_client.h"
#include "store/machine_key.h"
#include "support/env_override.h"
#include "support/postgres.h"

namespace norvane::cloudtest {
namespace {

const std::string kPublicName = "localhost";
const std::filesystem::path kDeploy = std::filesystem::path(NORVANE_TESTDATA).parent_path().parent_path() / "deploy";

// The instance's command line as the unit runs it, with the unit's binary
// replaced by the one built here and the instance (its port) by port.
std::vector<std::string> unitArguments(const std::string& port, std::string& listen) {
  std::ifstream unit(kDeploy / "systemd" / "norvane-cloud@.service");
  std::string line, exec;
  while (std::getline(unit, line))
    if (line.rfind("ExecStart=", 0) == 0) exec = line.substr(10);
  std::istringstream words(exec);
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  EXPECT_FALSE(args.empty()) << "no ExecStart in the unit";
  if (args.empty()) return {};
  EXPECT_EQ(std::filesystem::path(args[0]).filename(), "norvane-cloud") << exec;
  args.erase(args.begin());
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--listen") listen = args[i + 1];
  for (std::string& a : args) {
    const std::size_t at = a.find("%i");
    if (at != std::string::npos) a.replace(at, 2, port);
  }
  return args;
}

// Every IPv4 address the port is listened on (the kernel's table).
std::set<std::string> listenersOn(int port) {
  std::set<std::string> out;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the titles
  while (std::getline(table, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state;
    f >> slot >> local >> remote >> state;
    const std::size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
    in_addr a{};
    a.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    out.insert(text);
  }
  return out;
}

// This machine's IPv4 addresses other than loopback.
std::vector<std::string> outsideAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    if ((ntohl(a.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

bool connects(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// How many TCP connections to or from any of ports are established.
int establishedWith(const std::set<int>& ports) {
  int n = 0;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the titles
  while (std::getline(table, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state;
    f >> slot >> local >> remote >> state;
    if (state != "01") continue;  // 01: established
    for (const std::string& end : {local, remote}) {
      const std::size_t colon = end.find(':');
      if (colon != std::string::npos && ports.count(std::stoi(end.substr(colon + 1), nullptr, 16))) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// A TLS client that sends the bytes it is given when it is given them, for
// a request whose body comes in pieces. It checks the certificate against
// authority and the name.
class PieceByPiece {
 public:
  PieceByPiece(int port, const std::string& name, const std::string& authority)
      : ctx_(SSL_CTX_new(TLS_client_method())), fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    timeval wait{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!ctx_ || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    SSL_CTX_load_verify_locations(ctx_, authority.c_str(), nullptr);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    SSL_set_tlsext_host_name(ssl_, name.c_str());
    SSL_set1_host(ssl_, name.c_str());
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~PieceByPiece() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    close(fd_);
  }
  PieceByPiece(const PieceByPiece&) = delete;
  PieceByPiece& operator=(const PieceByPiece&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const int n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Everything until the server closes (or 30 s of silence).
  std::string readToEnd() {
    std::string got;
    char chunk[4096];
    for (int n; (n = SSL_read(ssl_, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    return got;
  }

 private:
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool connected_ = false;
};

// One request over TLS to nginx at port, for the name sni, trusting
// authority (no check at all when empty).
Reply overTls(int port, const std::string& sni, const std::string& authority, const std::string& method,
              const std::string& path, const std::string& body, const httplib::Headers& headers) {
  httplib::SSLClient client(sni, port);
  client.set_hostname_addr_map({{sni, "127.0.0.1"}});
  if (authority.empty()) {
    client.enable_server_certificate_verification(false);
  } else {
    client.set_ca_cert_path(authority.c_str());
    client.enable_server_certificate_verification(true);
  }
  return exchange(client, method, path, body, headers);
}

// One line of the site's access log.
struct Logged {
  std::string method, uri, tls, host, upstream, agent;
  int status = 0;
};

// The complete lines of the site's access log (a line being written is
// left for the next read).
std::vector<Logged> parseAccessLog(const std::string& text) {
  static const std::regex line(
      R"re(\S+ \[\S+\] "(\S+) (\S+) \S+" (\d+) \d+ \d+ \S+ (\S+) host="([^"]*)" upstream=(\S+) upstream_status=\S+ upstream_time=\S+ "([^"]*)")re");
  std::vector<Logged> out;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string l = text.substr(at, end - at);
    std::smatch m;
    if (std::regex_match(l, m, line)) out.push_back({m[1], m[2], m[4], m[5], m[6], m[7], std::stoi(m[3])});
    else out.push_back({"?", l, "", "", "", "", 0});
  }
  return out;
}

// A certificate for the public name, a shop with a pairing code, two
// instances started as their unit starts them (on ports the system picks),
// and nginx in front of them.
class TlsProxy : public testing::PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(std::filesystem::exists("/usr/sbin/nginx")) << "Debian's nginx is missing (scripts/setup)";
    std::string why;
    tls_ = makeCertificate(certs_.path().string(), kPublicName, why);
    ASSERT_TRUE(why.empty()) << why;
    shop_ = makeShop(conninfo(), "tls@example.dz", "Atelier Hussein Dey");
    ASSERT_FALSE(shop_.code.empty());

    std::string listen;
    const std::vector<std::string> args = unitArguments("0", listen);
    EXPECT_EQ(listen.rfind("127.0.0.1:", 0), 0u) << "the unit listens on " << listen;
    const EnvChanges env{{"NORVANE_CLOUD_HOSTS", kPublicName}, {"NORVANE_TRUSTED_PROXIES", std::nullopt}};
    a_ = std::make_unique<CloudProgram>(conninfo(), env, args);
    b_ = std::make_unique<CloudProgram>(conninfo(), env, args);
    ASSERT_TRUE(a_->started()) << a_->process().err();
    ASSERT_TRUE(b_->started()) << b_->process().err();
    nginx_ = std::make_unique<NginxFront>(NginxFront::Site{
        (kDeploy / "nginx" / "norvane-cloud.conf").string(), kPublicName, {a_->port(), b_->port()}, tls_});
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
  }
  // Everything ends before the database goes.
  void TearDown() override {
    nginx_.reset();
    a_.reset();
    b_.reset();
    PostgresTest::TearDown();
  }

  std::string base() const { return "https://" + kPublicName + ":" + std::to_string(nginx_->tlsPort()); }
  static std::string address(const CloudProgram& cloud) { return "127.0.0.1:" + std::to_string(cloud.port()); }
  std::string pairBody() const {
    return Json{{"code", shop_.code}, {"fingerprint", store::MachineFingerprint()}, {"deviceName", "COMPTOIR"},
                {"os", "Windows 11 Pro"}, {"appVersion", "1.0.0"}}
        .dump();
  }
  Reply overNginx(const std::string& method, const std::string& path, const std::string& body,
                  httplib::Headers headers) const {
    headers.emplace("Content-Type", "application/json");
    return overTls(nginx_->tlsPort(), kPublicName, tls_.authority, method, path, body, headers);
  }

  // The lines of nginx's access log once pred holds for them (nginx writes
  // a line when it has sent the reply, so a moment after the client has
  // it).
  std::vector<Logged> loggedOnce(const std::function<bool(const std::vector<Logged>&)>& pred) const {
    std::vector<Logged> lines;
    testing::eventually(
        [&] {
          lines = parseAccessLog(nginx_->accessLog());
          return pred(lines);
        },
        20s);
    return lines;
  }

  testing::TempDir certs_;
  TlsFiles tls_;
  PairingSetup shop_;
  std::unique_ptr<CloudProgram> a_, b_;
  std::unique_ptr<NginxFront> nginx_;
};

TEST_F(TlsProxy, TheDesktopPushesThroughNginxOverHttpsToBothInstances) {
  const platform::HttpHeaders jsonHeaders{{"Content-Type", "application/json"}};
  // The desktop's own client refuses the throw-away authority until told
  // to trust it; the code is not spent.
  {
    testing::EnvOverride untrusted({{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", std::nullopt}});
    auto refused = platform::postJson(base() + "/api/software/pair", pairBody(), jsonHeaders, 10s);
    ASSERT_FALSE(refused) << "status " << refused->status;
    EXPECT_NE(refused.error().text.find("SSLServerVerification"), std::string::npos) << refused.error().text;
  }
  testing::EnvOverride trusted({{"SSL_CERT_FILE", tls_.authority}, {"SSL_CERT_DIR", std::nullopt}});
  auto paired = platform::postJson(base() + "/api/software/pair", pairBody(), jsonHeaders, 10s);
  ASSERT_TRUE(paired) << paired.error().text;
  ASSERT_EQ(paired->status, 200) << paired->body;
  const Json pairAnswer = Json::parse(paired->body, nullptr, false);
  ASSERT_TRUE(pairAnswer.is_object()) << paired->body;
  ASSERT_EQ(pairAnswer.value("ok", false), true) << paired->body;
  const std::string token = pairAnswer.value("token", "");
  ASSERT_FALSE(token.empty());

  // The real desktop program, which inherits the trust from this process's
  // environment as it would from an operator's, takes in repairs in two
  // rounds, each pushed whole before the next.
  testing::TempDir data, home;
  DesktopProgram desktop(data, home, base(), token);
  ASSERT_TRUE(desktop.started()) << desktop.process().err();
  std::map<std::string, std::string> customers;  // by repair id
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 60; ++i) {
      const std::string customer = "Client " + std::to_string(round) + "-" + std::to_string(i);
      const Json created = desktop.call("POST", "/api/repairs",
                                        Json{{"deviceModel", "Redmi Note " + std::to_string(8 + i % 5)},
                                             {"issue", "Écran cassé"},
                                             {"technicianName", "Karim"},
                                             {"customerName", customer},
                                             {"customerPhone", "0661" + std::to_string(200000 + 100 * round + i)}},
                                        201);
      ASSERT_TRUE(created.contains("id")) << round << " " << i;
      customers[created["id"].get<std::string>()] = customer;
    }
    Json state;
    ASSERT_TRUE(testing::eventually(
        [&] {
          state = desktop.syncState();
          return state.value("pending", -1) == 0 && state.value("online", false);
        },
        120s))
        << state.dump();
  }

  // Every repair is in PostgreSQL as the desktop took it in.
  ASSERT_TRUE(std::regex_match(shop_.shopId, std::regex("[0-9a-f-]{36}"))) << shop_.shopId;
  const testing::SqlRows rows = sql("SELECT local_id, data->>'customerName' FROM records WHERE shop_id = '" +
                                    shop_.shopId + "' AND kind = 'repair'");
  ASSERT_TRUE(rows.ok()) << rows.error;
  std::map<std::string, std::string> held;
  for (const auto& r : rows.rows) held[r[0].value_or("")] = r[1].value_or("");
  EXPECT_EQ(held, customers);

  // Both instances answered the desktop's pushes, nginx sending them in
  // turn; every request went over TLS 1.2 or 1.3 for the public name and
  // was answered 200 (no kept-alive connection to an instance was ever
  // found closed).
  auto pushes = [&](const std::vector<Logged>& lines) {
    std::map<std::string, int> byInstance;
    for (const Logged& l : lines)
      if (l.uri == "/api/software/sync" && l.agent.rfind("NorvaneSoftware/", 0) == 0) ++byInstance[l.upstream];
    return byInstance;
  };
  const std::vector<Logged> logged = loggedOnce([&](const auto& lines) { return pushes(lines).size() >= 2; });
  const auto byInstance = pushes(logged);
  EXPECT_GT(byInstance.count(address(*a_)), 0u) << nginx_->accessLog();
  EXPECT_GT(byInstance.count(address(*b_)), 0u) << nginx_->accessLog();
  for (const Logged& l : logged) {
    if (l.uri != "/api/software/sync" && l.uri != "/api/software/pair") continue;
    EXPECT_TRUE(l.upstream == address(*a_) || l.upstream == address(*b_)) << l.upstream;
    EXPECT_EQ(l.status, 200) << l.uri << " " << l.upstream;
    EXPECT_TRUE(l.tls == "TLSv1.2" || l.tls == "TLSv1.3") << l.tls;
    EXPECT_EQ(l.host, kPublicName);
  }

  // Nothing secret in any log nginx or the service wrote.
  EXPECT_EQ(desktop.stop(), 0) << desktop.process().err();
  EXPECT_EQ(nginx_->stop(), 0) << nginx_->output();
  EXPECT_EQ(a_->stop(), 0);
  EXPECT_EQ(b_->stop(), 0);
  const std::map<std::string, std::string> logs = {
      {"nginx's access log", nginx_->accessLog()},
      {"nginx's error log", nginx_->errorLog()},
      {"nginx's output", nginx_->output()},
      {"instance A's output", a_->process().out() + a_->process().err()},
      {"instance B's output", b_->process().out() + b_->process().err()},
      {"the desktop's output", desktop.process().out() + desktop.process().err()},
  };
  for (const auto& [what, text] : logs) {
    EXPECT_EQ(text.find(token), std::string::npos) << "the token in " << what;
    EXPECT_EQ(text.find(shop_.code), std::string::npos) << "the pairing code in " << what;
  }
}

// What a probe is answered, and whether it reaches an instance.
struct Probe {
  const char* name;  // its User-Agent, which the log keeps
  std::string path;
  std::size_t bodySize;
  int status;
  bool reachesInstance;
};

TEST_F(TlsProxy, OnlyNginxFacesClientsAndItPassesOnWhatTheServiceWouldTake) {
  // Plain HTTP from outside this machine never meets an instance: each is
  // bound to loopback alone.
  for (const CloudProgram* cloud : {a_.get(), b_.get()}) {
    EXPECT_EQ(listenersOn(cloud->port()), std::set<std::string>{"127.0.0.1"}) << cloud->port();
    for (const std::string& outside : outsideAddresses())
      EXPECT_FALSE(connects(outside, cloud->port())) << outside << ":" << cloud->port();
  }

  // A client that sends its body slowly meets nginx alone: while nginx
  // holds a part of it (past its memory buffer, so it says so in its log),
  // no instance has a connection; the instance gets the request whole.
  {
    PieceByPiece slow(nginx_->tlsPort(), kPublicName, tls_.authority);
    ASSERT_TRUE(slow.connected());
    const std::size_t size = 1024 * 1024;
    ASSERT_TRUE(slow.send("POST /api/software/sync HTTP/1.1\r\nHost: " + kPublicName +
                          "\r\nUser-Agent: slow\r\nContent-Type: application/json\r\nConnection: close\r\n"
                          "Content-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size / 2, ' ')));
    ASSERT_TRUE(testing::eventually(
        [&] { return nginx_->errorLog().find("a client request body is buffered to a temporary file") != std::string::npos; },
        20s))
        << nginx_->errorLog();
    EXPECT_EQ(establishedWith({a_->port(), b_->port()}), 0);
    ASSERT_TRUE(slow.send(std::string(size - size / 2, ' ')));
    const std::string reply = slow.readToEnd();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply.substr(0, 300);
    EXPECT_NE(reply.find("{\"ok\":false,"), std::string::npos) << reply.substr(0, 300);
  }

  // Bodies up to the service's own limits pass; one byte more is refused
  // by nginx as the service would refuse it.
  const Probe probes[] = {
      {"sync-over", "/api/software/sync", cloud::kSyncBodyLimit + 1, 413, false},
      {"sync-at", "/api/software/sync", cloud::kSyncBodyLimit, 200, true},
      {"pair-over", "/api/software/pair", cloud::kSmallBodyLimit + 1, 413, false},
      {"pair-at", "/api/software/pair", cloud::kSmallBodyLimit, 200, true},
      {"export-over", "/api/software/export", cloud::kSmallBodyLimit + 1, 413, false},
  };
  for (const Probe& p : probes) {
    const Reply r = overNginx("POST", p.path, std::string(p.bodySize, ' '), {{"User-Agent", p.name}});
    EXPECT_EQ(r.status, p.status) << p.name << ": " << r;
    if (p.status == 413) EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"PAYLOAD_TOO_LARGE\"}\n") << p.name;
    else EXPECT_EQ(r.body.rfind("{\"ok\":false,", 0), 0u) << p.name << ": " << r;
  }
  // The public name only: another Host is refused as the service refuses
  // it, another name in the handshake gets no certificate and no reply.
  const Reply otherHost =
      overNginx("POST", "/api/software/pair", pairBody(), {{"Host", "cloud.example.com"}, {"User-Agent", "other-host"}});
  EXPECT_EQ(otherHost.status, 403) << otherHost;
  EXPECT_EQ(otherHost.body, "{\"ok\":false,\"error\":\"FORBIDDEN_HOST\"}\n");
  const Reply otherName = overTls(nginx_->tlsPort(), "cloud.example.com", "", "POST", "/api/software/pair",
                                  pairBody(), {{"User-Agent", "other-name"}});
  EXPECT_EQ(otherName.status, -1) << otherName;
  // Plain HTTP is sent to HTTPS, never passed on.
  const Reply plain = send(nginx_->plainPort(), "POST", "/api/software/sync", "{}",
                           {{"Host", kPublicName}, {"User-Agent", "plain-http"}});
  EXPECT_EQ(plain.status, 301) << plain;
  EXPECT_EQ(plain.header("Location"), "https://" + kPublicName + "/api/software/sync");
  // The instances' health is for the server itself.
  const Reply health = overNginx("GET", "/healthz", "", {{"User-Agent", "health"}});
  EXPECT_EQ(health.status, 404) << health;
  EXPECT_EQ(health.body, "{\"ok\":false,\"error\":\"NOT_FOUND\"}\n");

  // The log's last line is the last probe's: one worker writes them in
  // turn.
  const std::vector<Logged> logged = loggedOnce([](const auto& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const Logged& l) { return l.agent == "health"; });
  });
  std::map<std::string, Logged> byAgent;
  for (const Logged& l : logged) {
    EXPECT_NE(l.method, "?") << "an access log line of another form: " << l.uri;
    byAgent[l.agent] = l;
  }
  for (const Probe& p : probes) {
    ASSERT_TRUE(byAgent.count(p.name)) << p.name << " not logged: " << nginx_->accessLog();
    const Logged& l = byAgent[p.name];
    EXPECT_EQ(l.status, p.status) << p.name;
    EXPECT_EQ(l.upstream != "-", p.reachesInstance) << p.name << " " << l.upstream;
  }
  for (const char* refused : {"other-host", "plain-http", "health"}) {
    ASSERT_TRUE(byAgent.count(refused)) << refused << " not logged: " << nginx_->accessLog();
    EXPECT_EQ(byAgent[refused].upstream, "-") << refused;
  }
  EXPECT_FALSE(byAgent.count("other-name")) << "a handshake for another name went through";
  EXPECT_EQ(nginx_->accessLog().find(shop_.code), std::string::npos);
  EXPECT_EQ(nginx_->errorLog().find(shop_.code), std::string::npos);
}

}  // namespace
}  // namespace norvane::cloudtest
