// The connection layer against clients that are slow, pipelined, greedy or
// sly, each over a real loopback connection.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "server/http_head.h"
#include "support/live_server.h"
#include "support/loopback.h"

namespace norvane::apitest {
namespace {

using Clock = std::chrono::steady_clock;
using testing::LoopbackClient;

// The replies in bytes, each with its Content-Length body.
std::vector<RawReply> splitReplies(const std::string& bytes) {
  std::vector<RawReply> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    RawReply head = parseRaw(bytes.substr(at, end + 4 - at));
    const std::string length = head.value("Content-Length");
    const std::size_t size = length.empty() ? 0 : std::stoul(length);
    if (bytes.size() < end + 4 + size) break;
    head.body = bytes.substr(end + 4, size);
    out.push_back(std::move(head));
    at = end + 4 + size;
  }
  return out;
}

auto replies(std::size_t n) {
  return [n](const std::string& bytes) { return splitReplies(bytes).size() >= n; };
}

std::string get(const LiveServer& s, const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + s.host() + "\r\n" + extra + "\r\n";
}

TEST(HttpFront, PipelinedRequestsAreEachAnsweredInOrder) {
  LiveServer s;
  const std::string verify = "POST /api/pin/verify HTTP/1.1\r\nHost: " + s.host() +
                             "\r\nContent-Length: 2\r\n\r\n{}";
  LoopbackClient c(s.port());
  ASSERT_TRUE(c.send(get(s, "/api/status") + verify + get(s, "/api/nope", "X-Session: " + s.token() + "\r\n") +
                     get(s, "/api/sync/state")));
  const auto got = splitReplies(c.readUntil(replies(4)));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].status, 200);
  EXPECT_NE(got[0].body.find("appVersion"), std::string::npos);
  EXPECT_EQ(got[1].body, "{\"ok\":true}\n");
  EXPECT_EQ(got[2].status, 404);
  EXPECT_NE(got[3].body.find("pending"), std::string::npos);
}

TEST(HttpFront, OneConnectionServesManyRequests) {
  LiveServer s;
  LoopbackClient c(s.port());
  for (int i = 1; i <= 300; ++i) {
    ASSERT_TRUE(c.send(get(s, "/api/status"))) << i;
    const auto got = splitReplies(c.readUntil(replies(static_cast<std::size_t>(i))));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(i));
    ASSERT_EQ(got.back().status, 200) << i;
    ASSERT_EQ(got.back().count("Connection"), 0u) << i;
  }
  EXPECT_FALSE(c.closed());
}

TEST(HttpFront, ConnectionsEndWhenTheClientSaysOrSpeaksHttp10) {
  LiveServer s;
  const struct {
    const char* name;
    std::string request;
    bool closes;
  } cases[] = {
      {"Connection: close", get(s, "/api/status", "Connection: close\r\n"), true},
      {"HTTP/1.0", "GET /api/status HTTP/1.0\r\nHost: " + s.host() + "\r\n\r\n", true},
      {"HTTP/1.0 keep-alive", "GET /api/status HTTP/1.0\r\nHost: " + s.host() + "\r\nConnection: keep-alive\r\n\r\n", false},
      {"HTTP/1.1", get(s, "/api/status"), false},
  };
  for (const auto& k : cases) {
    LoopbackClient c(s.port());
    ASSERT_TRUE(c.send(k.request)) << k.name;
    const auto got = splitReplies(c.readUntil(replies(1)));
    ASSERT_EQ(got.size(), 1u) << k.name;
    EXPECT_EQ(got[0].status, 200) << k.name;
    EXPECT_EQ(got[0].value("Connection") == "close", k.closes) << k.name;
    if (k.closes) {
      c.readUntil([](const std::string&) { return false; });
      EXPECT_TRUE(c.closed()) << k.name;
    }
  }
}

TEST(HttpFront, HeadHasTheLengthAndNoBodyAndRangesAreIgnored) {
  LiveServer s(sampleUi().tree());
  LoopbackClient c(s.port());
  ASSERT_TRUE(c.send("HEAD /assets/x.js HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n" +
                     get(s, "/assets/x.js", "Range: bytes=0-1,0-1,0-\r\n") +
                     get(s, "/assets/x.js", "Range: bytes=5-\r\n")));
  const auto got = splitReplies(c.readUntil([&](const std::string& b) {
    // The HEAD reply has a length but no body: counted by hand.
    return b.find("\r\n\r\n") != std::string::npos && splitReplies(b.substr(b.find("\r\n\r\n") + 4)).size() >= 2;
  }));
  const std::size_t js = sampleUi().js.size();
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].status, 200);
  EXPECT_EQ(got[0].value("Content-Length"), std::to_string(js));
  const auto rest = splitReplies(c.readUntil(replies(0)).substr(c.readUntil(replies(0)).find("\r\n\r\n") + 4));
  ASSERT_EQ(rest.size(), 2u);
  for (const RawReply& r : rest) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, sampleUi().js);
    EXPECT_EQ(r.count("Content-Range"), 0u);
  }
}

// A refused request's body is never read as the next request.
TEST(HttpFront, ARefusedBodyIsNotTakenForAnotherRequest) {
  LiveServer s;
  const std::string hidden = get(s, "/api/status");
  const struct {
    const char* name;
    std::string head;
    int status;
  } cases[] = {
      {"too large", "POST /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\nContent-Length: 100000\r\n\r\n", 413},
      {"no session", "POST /api/repairs HTTP/1.1\r\nHost: " + s.host() + "\r\nContent-Length: 100000\r\n\r\n", 401},
      {"chunked", "POST /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
  };
  for (const auto& k : cases) {
    LoopbackClient c(s.port());
    ASSERT_TRUE(c.send(k.head + std::string(10, ' ') + hidden));
    const std::string& bytes = c.readUntil([](const std::string&) { return false; });
    EXPECT_TRUE(c.closed()) << k.name;
    const auto got = splitReplies(bytes);
    ASSERT_EQ(got.size(), 1u) << k.name << ": " << bytes;
    EXPECT_EQ(got[0].status, k.status) << k.name;
    EXPECT_EQ(got[0].value("Connection"), "close") << k.name;
  }
}

TEST(HttpFront, ABodyIsReadOnlyAfterTheClientIsToldToSendIt) {
  LiveServer s;
  LoopbackClient c(s.port());
  ASSERT_TRUE(c.send("POST /api/pin/verify HTTP/1.1\r\nHost: " + s.host() +
                     "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n"));
  EXPECT_EQ(c.readUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; }),
            "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.send("{}"));
  const std::string& bytes = c.readUntil([](const std::string& b) { return splitReplies(b.substr(25)).size() >= 1; });
  const auto got = splitReplies(bytes.substr(25));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, "{\"ok\":true}\n");
}

// Clients that hold a connection without finishing their request are cut
// off, and everyone else is answered meanwhile.
TEST(HttpFront, SlowHeadsAndBodiesAreCutOffWhileOthersAreServed) {
  LiveServer s;
  std::vector<std::unique_ptr<LoopbackClient>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<LoopbackClient>(s.port()));
    ASSERT_TRUE(slow.back()->send(i % 2 ? "GET /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\n"
                                        : "POST /api/pin/verify HTTP/1.1\r\nHost: " + s.host() +
                                              "\r\nContent-Length: 10\r\n\r\n{"));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(s.anon("GET", "/api/status").status, 200) << i;
  for (auto& c : slow) {
    const auto got = splitReplies(c->readUntil(replies(1), 60));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 408);
    c->readUntil([](const std::string&) { return false; });
    EXPECT_TRUE(c->closed());
  }
}

// The head rules as the wire sees them: the status, and that a request
// hidden behind a bare LF is never answered.
TEST(HttpFront, HeadsAreJudgedByTheirLineEndsAndLineCount) {
  LiveServer s;
  std::string many = "GET /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\n";
  for (std::size_t i = 1; i <= server::kMaxHeaderLines; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  const std::string hidden = get(s, "/api/sync/state");
  const struct {
    const char* name;
    std::string bytes;
    int status;  // of the one reply; 0: both requests answered 200
  } cases[] = {
      {"a request behind a bare LF", "GET /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\nX-A: 1\n\n" + hidden, 400},
      {"a request line ended by a bare LF", "GET /api/status HTTP/1.1\nHost: " + s.host() + "\r\n\r\n" + hidden, 400},
      {"a control byte in a value", get(s, "/api/status", "X-A: \x1b[0m\r\n") + hidden, 400},
      {"101 header lines", many + "\r\n" + hidden, 431},
      {"100 header lines", many.substr(0, many.rfind("X-")) + "\r\n" + hidden, 0},
      {"a CRLF before the request line", "\r\n" + get(s, "/api/status") + "\r\n" + hidden, 0},
  };
  for (const auto& k : cases) {
    LoopbackClient c(s.port());
    ASSERT_TRUE(c.send(k.bytes)) << k.name;
    const auto got = splitReplies(k.status ? c.readUntil([](const std::string&) { return false; })
                                           : c.readUntil(replies(2)));
    if (k.status == 0) {
      ASSERT_EQ(got.size(), 2u) << k.name;
      EXPECT_EQ(got[0].status, 200) << k.name;
      EXPECT_NE(got[1].body.find("pending"), std::string::npos) << k.name;
    } else {
      ASSERT_EQ(got.size(), 1u) << k.name;
      EXPECT_EQ(got[0].status, k.status) << k.name;
      EXPECT_EQ(got[0].value("Connection"), "close") << k.name;
      EXPECT_TRUE(c.closed()) << k.name;
    }
  }
}

TEST(HttpFront, ConnectionsBeyondTheBoundAreToldTheServerIsBusy) {
  LiveServer s;
  std::vector<std::unique_ptr<LoopbackClient>> held;
  // All sent before any is read, so the whole set is held well within the
  // server's idle wait even on a slow machine; each answered request shows
  // its connection has a thread of its own.
  for (int i = 0; i < server::kMaxConnections; ++i) {
    held.push_back(std::make_unique<LoopbackClient>(s.port()));
    ASSERT_TRUE(held.back()->send(get(s, "/api/status"))) << i;
  }
  for (std::size_t i = 0; i < held.size(); ++i)
    ASSERT_EQ(splitReplies(held[i]->readUntil(replies(1))).size(), 1u) << i;
  LoopbackClient extra(s.port());
  ASSERT_TRUE(extra.send(get(s, "/api/status")));
  const auto busy = splitReplies(extra.readUntil(replies(1)));
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].status, 503);
  EXPECT_EQ(busy[0].value("Retry-After"), "1");
  held.clear();
  // Once they have gone, their places are free again.
  const auto until = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (Clock::now() < until && (status = s.anon("GET", "/api/status").status) != 200) {
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace norvane::apitest
