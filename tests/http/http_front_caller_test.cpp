// The front as any server uses it: its own admission, capacity and
// listener, with the peer's address on every request it sees.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http/http_front.h"
#include "platform/tcp_socket.h"

#include "support/loopback.h"

namespace norvane::http {
namespace {

using testing::LoopbackClient;

// True once the first reply is complete: the head, its four-byte end and as many bytes as
// Content-Length says. The 16 skipped is the length of the header's name, colon and space, and
// stoul stops at the line end after the number. A reply without that header never counts as
// complete.
bool oneReply(const std::string& b) {
  const std::size_t end = b.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const std::size_t at = b.find("Content-Length: ");
  return at != std::string::npos && b.size() >= end + 4 + std::stoul(b.substr(at + 16));
}

// A front whose admission admits "/open" (untrusted, 16 bytes of body) and
// "/trusted" (trusted, 16 bytes), refuses anything else with 404, and
// answers with the peer it was given.
struct EchoFront {
  explicit EchoFront(Capacity capacity = {})
      : front(
            [this](const httplib::Request& req) {
              {
                // The front may call this from its own threads, so the list is guarded here and
                // again where the test reads it.
                std::lock_guard lock(mu);
                admitted.push_back(req.remote_addr + " " + std::to_string(req.remote_port));
              }
              if (req.path == "/open") return Admission{0, "TOO_BIG", 16, false};
              if (req.path == "/trusted") return Admission{0, "TOO_BIG", 16, true};
              return Admission{404, "NOT_FOUND"};
            },
            [](const httplib::Request& req, httplib::Response& res) {
              res.status = 200;
              res.body = req.remote_addr + " " + std::to_string(req.remote_port) + " " + req.body;
            },
            [](httplib::Response& res, int status, const std::string& message) {
              res.status = status;
              res.body = message;
            },
            capacity) {}
  std::mutex mu;
  std::vector<std::string> admitted;
  // Declared last, so it is built after the mutex and the list and destroyed before them: its
  // admission callback uses both through this.
  HttpFront front;
};

// Each header line in extra must bring its own CRLF, because the empty line that ends the head
// follows it directly.
std::string post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extra + "\r\n" + body;
}

TEST(HttpFrontCaller, ServesTheCallersListenerWithItsAdmissionAndThePeer) {
  auto listener = platform::TcpListener::open("0.0.0.0", 0);
  ASSERT_TRUE(listener) << listener.error().text;
  // Port 0 lets the system choose a free port. It has to be read here, before the listener is
  // moved into the front.
  const int port = (*listener)->port();
  EchoFront s;
  s.front.start(std::move(*listener));
  const struct {
    const char* name;
    std::string request;
    int status;
    std::string body;  // the reply's body after the peer, or the refusal's code
  } cases[] = {
      {"admitted", post("/open", "hello"), 200, "hello"},
      {"its limit", post("/trusted", std::string(16, 'a')), 200, std::string(16, 'a')},
      {"over its limit", post("/open", std::string(17, 'a')), 413, "TOO_BIG"},
      {"refused", post("/elsewhere", "x"), 404, "NOT_FOUND"},
  };
  // The limit is inclusive: 16 bytes pass and 17 get 413 with the message that the admission
  // supplied.
  for (const auto& k : cases) {
    LoopbackClient c(port);
    ASSERT_TRUE(c.send(k.request)) << k.name;
    const std::string got = c.readUntil(oneReply);
    EXPECT_EQ(got.rfind("HTTP/1.1 " + std::to_string(k.status) + " ", 0), 0u) << k.name << ": " << got;
    const std::string body = got.substr(got.find("\r\n\r\n") + 4);
    if (k.status == 200) {
      EXPECT_EQ(body.rfind("127.0.0.1 ", 0), 0u) << k.name << ": " << body;
      // The reply is address, port and body with spaces between, so the body is what follows the
      // last space. A case whose body holds a space would break this.
      EXPECT_EQ(body.substr(body.rfind(' ') + 1), k.body) << k.name;
    } else {
      EXPECT_EQ(body, k.body) << k.name;
    }
  }
  std::lock_guard lock(s.mu);
  // Admission runs once for each of the four requests, the refused and the oversized ones
  // included.
  ASSERT_EQ(s.admitted.size(), 4u);
  for (const std::string& a : s.admitted) EXPECT_EQ(a.rfind("127.0.0.1 ", 0), 0u) << a;
}

// The caller's capacity, not the desktop's: with two places, two trusted
// bodies in transfer leave none for a third connection.
TEST(HttpFrontCaller, HoldsNoMoreConnectionsThanTheCallerAllows) {
  EchoFront s(Capacity{2, 1, 1});
  const int port = s.front.start();
  ASSERT_GT(port, 0);
  std::vector<std::unique_ptr<LoopbackClient>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<LoopbackClient>(port));
    ASSERT_TRUE(held.back()->send("POST /trusted HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                                  "Expect: 100-continue\r\n\r\n"));
    // The 100 Continue shows that the server has read this head and is waiting for the body. Both
    // places are therefore surely taken before the third client connects.
    ASSERT_NE(held.back()->readUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })
                  .find("100 Continue"),
              std::string::npos);
  }
  LoopbackClient extra(port);
  ASSERT_TRUE(extra.send(post("/open", "x")));
  const std::string busy = extra.readUntil(oneReply);
  EXPECT_EQ(busy.rfind("HTTP/1.1 503 ", 0), 0u) << busy;
  for (auto& c : held) {
    ASSERT_TRUE(c->send("ok"));
    // The interim "HTTP/1.1 100 Continue" with its two line ends is 25 bytes and is still at the
    // front of what was read. It is skipped because it has no Content-Length. A 200 after it shows
    // that neither held connection was closed to make room.
    const std::string got = c->readUntil([](const std::string& b) { return oneReply(b.substr(25)); });
    EXPECT_NE(got.find("HTTP/1.1 200 "), std::string::npos) << got;
  }
}

}  // namespace
}  // namespace norvane::http
