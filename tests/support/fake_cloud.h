// Stand-ins for the cloud service on loopback, for the client and worker
// tests: FakeCloud is a real HTTP server (cpp-httplib) that records every
// request and answers as it is told; RawPeer is a bare TCP peer for the
// misbehaviours an HTTP server library will not produce (closing at once,
// never answering, answering one byte at a time).
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvane::testing {

struct CloudRequest {
  std::string path;
  httplib::Headers headers;
  std::string body;

  std::size_t headerCount(const std::string& name) const { return headers.count(name); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct CloudAnswer {
  enum Kind {
    Reply,  // status and body
    Hold,   // nothing until released (or 30 s), then status and body
    Cut,    // the status line and headers, then the connection closes
  };
  Kind kind = Reply;
  int status = 200;
  std::string body = R"({"ok":true,"accepted":0})";
};

class FakeCloud {
 public:
  FakeCloud() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeCloud() {
    release();
    server_.stop();
    thread_.join();
  }
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The answer to every request that no scripted answer is left for.
  void answer(CloudAnswer a) {
    std::lock_guard lock(mu_);
    default_ = std::move(a);
  }
  // Answers for the next requests, in order.
  void script(std::vector<CloudAnswer> answers) {
    std::lock_guard lock(mu_);
    script_.assign(answers.begin(), answers.end());
  }
  // Lets every held request (and any later one) answer.
  void release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

  std::vector<CloudRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::size_t count() const {
    std::lock_guard lock(mu_);
    return requests_.size();
  }
  // Waits until at least n requests have come in; false if they did not
  // within the patience given.
  bool waitForRequests(std::size_t n, std::chrono::seconds patience = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, patience, [&] { return requests_.size() >= n; });
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    CloudAnswer a;
    {
      std::unique_lock lock(mu_);
      requests_.push_back({req.path, req.headers, req.body});
      cv_.notify_all();
      if (!script_.empty()) {
        a = script_.front();
        script_.pop_front();
      } else {
        a = default_;
      }
      if (a.kind == CloudAnswer::Hold)
        cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    if (a.kind == CloudAnswer::Cut) {
      res.status = a.status;
      res.set_content_provider(1000, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.status = a.status;
    res.set_content(a.body, "application/json");
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<CloudRequest> requests_;
  std::deque<CloudAnswer> script_;
  CloudAnswer default_;
  bool released_ = false;
};

class RawPeer {
 public:
  enum Mode {
    CloseAtOnce,  // accepts and closes without reading or answering
    Silent,       // accepts, reads, never answers
    DripHeaders,  // a valid reply whose headers come one byte per step
    DripBody,     // a valid reply whose body comes one byte per step
  };

  // A dripped reply takes 600 steps: far longer than any limit under test.
  explicit RawPeer(Mode mode, std::chrono::milliseconds step = std::chrono::milliseconds(50))
      : mode_(mode), step_(step) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~RawPeer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_.load(); }
  // For the drips: the client hung up before the reply was complete.
  bool clientLeftEarly() const { return clientLeft_.load(); }

  static std::string dripReply(Mode mode) {
    if (mode == DripHeaders)
      // No body: nothing but the headers can take the time.
      return "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(560, 'a') + "\r\nContent-Length: 0\r\n\r\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 600\r\n\r\n{\"ok\":true" +
           std::string(589, ' ') + "}";
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++accepted_;
      if (mode_ == CloseAtOnce) {
        ::close(fd);
        continue;
      }
      readRequest(fd);
      if (mode_ == Silent) {
        held_.push_back(fd);
        continue;
      }
      drip(fd);
      ::close(fd);
    }
  }

  // Reads until the request's headers and body have come in (or a pause).
  static void readRequest(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 500) <= 0) return;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      got.append(buf, static_cast<std::size_t>(n));
      const std::size_t end = got.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      std::size_t length = 0;
      const std::size_t at = got.find("Content-Length: ");
      if (at != std::string::npos) length = std::stoul(got.substr(at + 16));
      if (got.size() >= end + 4 + length) return;
    }
  }

  void drip(int fd) {
    const std::string reply = dripReply(mode_);
    std::size_t pos = 0;
    if (mode_ == DripBody) {
      pos = reply.find("\r\n\r\n") + 4;
      ::send(fd, reply.data(), pos, MSG_NOSIGNAL);
    }
    for (; pos < reply.size() && !stop_; ++pos) {
      if (::send(fd, reply.data() + pos, 1, MSG_NOSIGNAL) != 1) {
        clientLeft_ = true;
        return;
      }
      // A closed peer shows as readable with nothing to read.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(step_.count())) > 0) {
        char c;
        if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
          clientLeft_ = true;
          return;
        }
      }
    }
  }

  Mode mode_;
  std::chrono::milliseconds step_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<bool> clientLeft_{false};
  std::vector<int> held_;
};

}  // namespace norvane::testing
