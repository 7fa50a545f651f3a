// The connection layer against clients that are slow, pipelined, greedy or
// sly, each over a real loopback connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "http/http_front.h"
#include "http/http_head.h"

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

// When every place is taken by a request of the session's own, which is
// never closed for room, a newcomer is told the server is busy.
TEST(HttpFront, ConnectionsBeyondTheBoundAreToldTheServerIsBusy) {
  LiveServer s;
  std::vector<std::unique_ptr<LoopbackClient>> held;
  // Bodies asked for and not sent: each connection is held past its head
  // until its body deadline, and its "100 Continue" shows it got that far.
  for (int i = 0; i < http::kMaxConnections; ++i) {
    held.push_back(std::make_unique<LoopbackClient>(s.port()));
    ASSERT_TRUE(held.back()->send("POST /api/pin/set HTTP/1.1\r\nHost: " + s.host() + "\r\nX-Session: " +
                                  s.token() + "\r\nContent-Length: 12\r\nExpect: 100-continue\r\n\r\n"))
        << i;
  }
  for (std::size_t i = 0; i < held.size(); ++i)
    ASSERT_NE(held[i]->readUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })
                  .find("100 Continue"),
              std::string::npos)
        << i;
  LoopbackClient extra(s.port());
  ASSERT_TRUE(extra.send(get(s, "/api/status")));
  const auto busy = splitReplies(extra.readUntil(replies(1)));
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].status, 503);
  EXPECT_EQ(busy[0].value("Retry-After"), "1");
  // None of them was closed to make room: each body is still taken.
  for (std::size_t i = 0; i < held.size(); ++i) {
    ASSERT_TRUE(held[i]->send("{\"pin\":\"1\"}\n")) << i;
    const auto got = splitReplies(held[i]->readUntil([](const std::string& b) {
      return splitReplies(b.substr(b.find("\r\n\r\n") + 4)).size() >= 1;
    }).substr(25));
    ASSERT_EQ(got.size(), 1u) << i;
    EXPECT_EQ(got[0].status, 400) << i;
    EXPECT_NE(got[0].body.find("INVALID_PIN_FORMAT"), std::string::npos) << i;
  }
  held.clear();
  // Once they have gone, their places are free again.
  const auto until = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (Clock::now() < until && (status = s.anon("GET", "/api/status").status) != 200) {
  }
  EXPECT_EQ(status, 200);
}

// Idle connections, slow heads and slow bodies without the session, in
// numbers far past the bound, are closed oldest first instead of crowding
// out a request with the session; one with the session that was already
// sending its body is never among them.
TEST(HttpFront, ConnectionsWithoutTheSessionCannotCrowdOutOneWithIt) {
  LiveServer s;
  using Clients = std::vector<std::unique_ptr<LoopbackClient>>;
  auto open = [&](Clients& into, int n, const std::string& bytes) {
    for (int i = 0; i < n; ++i) {
      into.push_back(std::make_unique<LoopbackClient>(s.port()));
      if (!into.back()->connected() || (!bytes.empty() && !into.back()->send(bytes))) return false;
    }
    return true;
  };
  auto answeredPromptly = [&] {
    const auto t0 = Clock::now();
    const Reply r = s.call("GET", "/api/repairs");
    EXPECT_LT(Clock::now() - t0, http::kHeadDeadline);
    return r.status == 200;
  };
  // Which of them the server still held: finished now, those answer (200,
  // or 408 when their deadline came first); the others were closed.
  // (Only for connections the server has surely read all of: a partial
  // head still waiting to be read would be read whole.)
  auto held = [](Clients& clients, const std::string& rest) {
    std::vector<bool> out;
    for (auto& c : clients) {
      c->send(rest);
      out.push_back(splitReplies(c->readUntil(replies(1))).size() == 1);
    }
    return out;
  };
  auto count = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); };

  const std::string partial = "GET /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\n";
  Clients idle, heads, bodies;
  ASSERT_TRUE(open(idle, 200, ""));
  ASSERT_TRUE(open(heads, 200, partial));
  EXPECT_TRUE(answeredPromptly()) << "with 200 idle connections and 200 partial heads held";
  // Every idle one was taken before the request (in the order they came),
  // and has sent nothing since.
  const std::vector<bool> keptIdle = held(idle, partial + "Connection: close\r\n\r\n");
  // The partial heads still held answer 408 at their deadline; those closed
  // for room end at once.
  std::vector<bool> keptHeads;
  for (auto& c : heads) {
    const auto got = splitReplies(c->readUntil(replies(1)));
    keptHeads.push_back(!got.empty());
    if (!got.empty()) {
      EXPECT_EQ(got[0].status, 408);
    }
  }
  EXPECT_LE(count(keptIdle), http::kMaxIdleConnections);
  EXPECT_LE(count(keptHeads), http::kMaxPartialHeads);
  EXPECT_FALSE(keptIdle.front()) << "the oldest idle connection is closed first";
  EXPECT_FALSE(keptHeads.front()) << "the oldest partial head is closed first";
  EXPECT_TRUE(keptHeads.back()) << "the newest partial head is held";

  // Public bodies begun and not finished fill every place the session's
  // own body leaves.
  LoopbackClient owner(s.port());
  ASSERT_TRUE(owner.send("POST /api/pin/set HTTP/1.1\r\nHost: " + s.host() + "\r\nX-Session: " + s.token() +
                         "\r\nContent-Length: 12\r\nExpect: 100-continue\r\n\r\n"));
  ASSERT_NE(owner.readUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })
                .find("100 Continue"),
            std::string::npos);
  // The next body is begun only once the server has taken this one's head
  // (its 100 Continue), so the server's order of bodies is the order they
  // were opened in, whatever order the connections' threads run in.
  for (int i = 0; i < http::kMaxConnections; ++i) {
    bodies.push_back(std::make_unique<LoopbackClient>(s.port()));
    LoopbackClient& body = *bodies.back();
    ASSERT_TRUE(body.connected()) << i;
    ASSERT_TRUE(body.send("POST /api/pin/verify HTTP/1.1\r\nHost: " + s.host() +
                          "\r\nContent-Length: 2\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n{"));
    ASSERT_NE(body.readUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })
                  .find("100 Continue"),
              std::string::npos)
        << i;
    body.forget();
  }
  EXPECT_TRUE(answeredPromptly()) << "with " << http::kMaxConnections << " bodies begun";
  // Room was made twice (for the last body and for the request): from the
  // oldest, give or take the order their threads came to them.
  const std::vector<bool> keptBodies = held(bodies, "}");
  EXPECT_GE(std::count(keptBodies.begin(), keptBodies.end(), false), 1);
  EXPECT_EQ(std::find(keptBodies.begin() + keptBodies.size() / 2, keptBodies.end(), false), keptBodies.end())
      << "only the oldest bodies are closed";

  ASSERT_TRUE(owner.send("{\"pin\":\"1\"}\n"));
  const auto answered = splitReplies(owner.readUntil([](const std::string& b) {
    return splitReplies(b.substr(b.find("\r\n\r\n") + 4)).size() >= 1;
  }).substr(25));
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].status, 400);
  EXPECT_NE(answered[0].body.find("INVALID_PIN_FORMAT"), std::string::npos);
}

// A kept-alive connection whose next head arrives in pieces, part of it
// with the previous request, reads it whole; one never finished still gets
// its 408 at the head deadline.
TEST(HttpFront, AKeptAliveHeadInPiecesIsReadWhole) {
  LiveServer s;
  const std::string first = get(s, "/api/status");
  const std::string second = get(s, "/api/sync/state");
  const struct {
    const char* name;
    std::size_t split;  // bytes of the second head sent with the first
  } cases[] = {
      {"inside the request line", 9},
      {"after the request line", second.find("\r\n") + 2},
      {"before the empty line", second.size() - 2},
      {"inside the empty line", second.size() - 1},
  };
  for (const auto& k : cases) {
    LoopbackClient c(s.port());
    ASSERT_TRUE(c.send(first + second.substr(0, k.split))) << k.name;
    // The rest goes only once the first reply is in, so the server has
    // long been waiting on the first piece.
    const auto one = splitReplies(c.readUntil(replies(1)));
    ASSERT_EQ(one.size(), 1u) << k.name;
    EXPECT_EQ(one[0].status, 200) << k.name;
    ASSERT_TRUE(c.send(second.substr(k.split))) << k.name;
    const auto two = splitReplies(c.readUntil(replies(2)));
    ASSERT_EQ(two.size(), 2u) << k.name;
    EXPECT_EQ(two[1].status, 200) << k.name;
    EXPECT_NE(two[1].body.find("pending"), std::string::npos) << k.name;
    EXPECT_FALSE(c.closed()) << k.name;
  }
  LoopbackClient c(s.port());
  ASSERT_TRUE(c.send(first + second.substr(0, 9)));
  const auto got = splitReplies(c.readUntil(replies(2), 60));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].status, 200);
  EXPECT_EQ(got[1].status, 408);
  EXPECT_EQ(got[1].value("Connection"), "close");
}

// The head rules as the wire sees them: the status, and that a request
// hidden behind a bare LF is never answered.
TEST(HttpFront, HeadsAreJudgedByTheirLineEndsAndLineCount) {
  LiveServer s;
  std::string many = "GET /api/status HTTP/1.1\r\nHost: " + s.host() + "\r\n";
  for (std::size_t i = 1; i <= http::kMaxHeaderLines; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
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

// A body sent in pieces of every size arrives whole, and what follows it on
// the connection is the next request, whatever the room it was read into.
TEST(HttpFront, BodiesArriveWholeHoweverTheyAreCut) {
  http::HttpFront front(
      [](const httplib::Request&) { return http::Admission{0, "", 8u << 20, true}; },
      [](const httplib::Request& req, httplib::Response& res) {
        res.status = 200;
        res.body = req.body;
      },
      [](httplib::Response& res, int status, const std::string& message) {
        res.status = status;
        res.body = message;
      });
  const int port = front.start();
  ASSERT_GT(port, 0);
  std::string body(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  const std::string head =
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::string next = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nend";
  const struct {
    const char* name;
    std::vector<std::size_t> cuts;  // where the body is cut between sends
  } cases[] = {
      {"with its head", {}},
      {"a byte at a time at first", {1, 2, 3, 100}},
      {"around the first room", {65535, 65536, 65537, 131073}},
      {"in large pieces", {1000000, 2000000, 3145728}},
  };
  for (const auto& k : cases) {
    LoopbackClient c(port);
    std::size_t at = 0;
    std::string out = head;
    for (std::size_t cut : k.cuts) {
      ASSERT_TRUE(c.send(out + body.substr(at, cut - at))) << k.name;
      out.clear();
      at = cut;
    }
    ASSERT_TRUE(c.send(out + body.substr(at) + next)) << k.name;
    const auto got = splitReplies(c.readUntil(replies(2)));
    ASSERT_EQ(got.size(), 2u) << k.name;
    EXPECT_EQ(got[0].status, 200) << k.name;
    EXPECT_TRUE(got[0].body == body) << k.name << ": " << got[0].body.size() << " bytes back";
    EXPECT_EQ(got[1].body, "end") << k.name;
  }
}

}  // namespace
}  // namespace norvane::apitest
