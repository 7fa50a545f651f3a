#include "platform/https_client.h"
#include "platform/url_target.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace norvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

using Target = UrlTarget;

bool isNumericHost(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}


// The name lookup runs on its own thread, since getaddrinfo cannot be
// interrupted: when the limit passes first, the caller goes on and the
// thread ends by itself when the resolver gives up.
struct Lookup {
  std::mutex mu;
  std::condition_variable_any cv;
  bool done = false;
  std::string address;
  std::string error;
};

Result<std::string> resolve(const std::string& host, Clock::time_point deadline,
                            std::stop_token cancel) {
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string address, error;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
      error = "lookup " + host + ": " + gai_strerror(rc);
    } else {
      // IPv4 first: most shop connections have no working IPv6 route.
      const addrinfo* pick = nullptr;
      for (const addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) { pick = a; break; }
      if (!pick) pick = found;
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw = pick->ai_family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(pick->ai_addr)->sin_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(pick->ai_addr)->sin6_addr);
      if (inet_ntop(pick->ai_family, raw, text, sizeof text)) address = text;
      else error = "lookup " + host + ": no usable address";
      freeaddrinfo(found);
    }
    {
      std::lock_guard lock(lookup->mu);
      lookup->done = true;
      lookup->address = std::move(address);
      lookup->error = std::move(error);
    }
    lookup->cv.notify_all();
  }).detach();

  std::unique_lock lock(lookup->mu);
  lookup->cv.wait_until(lock, cancel, deadline, [&] { return lookup->done; });
  if (!lookup->done) return err(cancel.stop_requested() ? "request cancelled" : "lookup " + host + ": timed out");
  if (!lookup->error.empty()) return err(lookup->error);
  return lookup->address;
}

// Ends the exchange from outside when the limit passes or the caller
// cancels: shutting the socket down makes whatever phase the library is in
// (connect, handshake, send, read) fail at once. It holds its own duplicate
// of each socket, so the number it shuts down can never belong to another
// connection that reused a closed one.
class Breaker {
 public:
  ~Breaker() {
    for (int fd : fds_) ::close(fd);
  }
  void adopt(int fd) {
    const int own = ::dup(fd);
    if (own < 0) return;  // the per-phase timeouts still bound this one
    std::lock_guard lock(mu_);
    fds_.push_back(own);
    if (tripped_) ::shutdown(own, SHUT_RDWR);
  }
  void trip() {
    std::lock_guard lock(mu_);
    tripped_ = true;
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  bool tripped() {
    std::lock_guard lock(mu_);
    return tripped_;
  }

 private:
  std::mutex mu_;
  std::vector<int> fds_;
  bool tripped_ = false;
};

}  // namespace

Result<HttpReply> postJson(const std::string& url, const std::string& body,
                           const HttpHeaders& headers, std::chrono::milliseconds overallLimit,
                           std::stop_token cancel, std::size_t maxReply) {
  if (maxReply == 0) maxReply = kMaxReplyBody;
  const Clock::time_point deadline = Clock::now() + overallLimit;
  auto target = parseTarget(url);
  if (!target) return std::unexpected(target.error());
  if (cancel.stop_requested()) return err("request cancelled");

  std::string address;
  if (!isNumericHost(target->host)) {
    auto found = resolve(target->host, deadline, cancel);
    if (!found) return std::unexpected(found.error());
    address = std::move(*found);
  }

  std::unique_ptr<httplib::ClientImpl> client;
  if (target->https) {
    auto tls = std::make_unique<httplib::SSLClient>(target->host, target->port);
    tls->enable_server_certificate_verification(true);
    // Debian's bundle of the system's trusted authorities, unless
    // SSL_CERT_FILE or SSL_CERT_DIR name others: then OpenSSL's default
    // paths, which read those two as every OpenSSL program does (an
    // operator's own authority). Without the bundle the default paths lead
    // there too.
    const char* bundle = "/etc/ssl/certs/ca-certificates.crt";
    auto named = [](const char* name) {
      const char* v = std::getenv(name);
      return v && *v;
    };
    std::error_code ec;
    if (!named("SSL_CERT_FILE") && !named("SSL_CERT_DIR") && std::filesystem::exists(bundle, ec))
      tls->set_ca_cert_path(bundle, "/etc/ssl/certs");
    client = std::move(tls);
  } else {
    client = std::make_unique<httplib::ClientImpl>(target->host, target->port);
  }
  // The looked-up address is used for the connection; the name still goes
  // into the Host header, the TLS server name and the certificate check.
  if (!address.empty()) client->set_hostname_addr_map({{target->host, address}});
  client->set_keep_alive(false);
  client->set_follow_location(false);
  client->set_tcp_nodelay(true);

  Breaker breaker;
  client->set_socket_options([&breaker](socket_t fd) { breaker.adopt(fd); });
  // Each phase is bounded by what is left, so even a socket the breaker
  // missed cannot outlive the limit by more than one phase.
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  const auto phase = std::max(left, std::chrono::microseconds(1000));
  client->set_connection_timeout(phase);
  client->set_read_timeout(phase);
  client->set_write_timeout(phase);

  std::stop_callback onCancel(cancel, [&breaker] { breaker.trip(); });
  std::jthread watchdog([&breaker, deadline](std::stop_token done) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_until(lock, done, deadline, [] { return false; });
    if (!done.stop_requested()) breaker.trip();
  });

  httplib::Request req;
  req.method = "POST";
  req.path = target->path;
  for (const auto& [name, value] : headers) req.headers.emplace(name, value);
  req.body = body;
  std::string replyBody;
  bool tooLarge = false;
  req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
    if (replyBody.size() + n > maxReply) {
      tooLarge = true;
      return false;
    }
    replyBody.append(data, n);
    return Clock::now() < deadline;
  };
  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  const bool sent = client->send(req, res, error);

  watchdog.request_stop();
  watchdog.join();

  if (cancel.stop_requested()) return err("request cancelled");
  // The library's own phase timeout, bounded by what was left, may fire a
  // hair before the deadline (its poll rounds); that is the limit too.
  if (breaker.tripped() || (!sent && Clock::now() + std::chrono::milliseconds(50) >= deadline))
    return timedOut(overallLimit);
  if (tooLarge) return err("reply body larger than " + std::to_string(maxReply) + " bytes");
  if (!sent) return err(httplib::to_string(error));
  return HttpReply{res.status, std::move(replyBody)};
}

}  // namespace norvane::platform
