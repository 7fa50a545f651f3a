/*
 * Exercises postJson against servers on the local machine, looking both at the result and at what
 * the peer saw. FakeCloud gives prepared answers and records the requests, RawPeer misbehaves on
 * the connection itself, and the last test runs a TLS server with a certificate made on the spot.
 * A reply with any of the tested statuses counts as success, while refused URLs, broken
 * connections, timeouts, cancellation and oversized bodies must come back as errors. Answers are
 * set before the request that is to receive them.
 */
#include "platform/https_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/eventually.h"
#include "support/fake_cloud.h"
#include "support/find_program.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::CloudAnswer;
using testing::FakeCloud;
using testing::RawPeer;

const HttpHeaders kHeaders{{"Content-Type", "application/json"}, {"User-Agent", "NorvaneSoftware/1.0.0 (Windows)"}};

TEST(HttpsClient, PostsTheBodyWithExactlyTheGivenHeaders) {
  FakeCloud cloud;
  cloud.answer({CloudAnswer::Reply, 202, "accepted later"});
  auto reply = postJson(cloud.url() + "/api/software/sync?x=1", R"({"a":1})", kHeaders, 5s);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 202);
  EXPECT_EQ(reply->body, "accepted later");

  // Stops the test if nothing arrived, since the next line takes the first request by index.
  ASSERT_EQ(cloud.count(), 1u);
  const testing::CloudRequest req = cloud.requests()[0];
  // The recorded path comes without the query "?x=1" that was part of the URL.
  EXPECT_EQ(req.path, "/api/software/sync");
  EXPECT_EQ(req.body, R"({"a":1})");
  EXPECT_EQ(req.headerCount("Content-Type"), 1u);
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.headerCount("User-Agent"), 1u);
  EXPECT_EQ(req.header("User-Agent"), "NorvaneSoftware/1.0.0 (Windows)");
}

TEST(HttpsClient, AnyStatusIsAReplyAndRedirectsAreNotFollowed) {
  FakeCloud cloud;
  for (int status : {200, 201, 302, 404, 500}) {
    cloud.answer({CloudAnswer::Reply, status, "{}"});
    auto reply = postJson(cloud.url() + "/p", "{}", kHeaders, 5s);
    ASSERT_TRUE(reply) << status << ": " << reply.error().text;
    EXPECT_EQ(reply->status, status);
  }
  // Five calls, five requests: neither the 302 nor the 500 led to a second one.
  EXPECT_EQ(cloud.count(), 5u);
}

TEST(HttpsClient, RefusesURLsItCannotUseWithoutSendingAnything) {
  FakeCloud cloud;
  const std::string hostPort = cloud.url().substr(7);  // "127.0.0.1:PORT"
  // Several entries carry the fake cloud's real host and port, so a request sent by mistake would
  // be counted below. Ports 0 and 65536 lie just outside the usable range 1 to 65535. In the entry
  // with "\r\n", the line break would end the request line early and turn the rest into a header
  // of its own.
  const std::string cases[] = {
      "",
      "/api/software/sync",
      hostPort + "/api/software/sync",
      "ftp://" + hostPort + "/x",
      "http://",
      "http:///x",
      "http://user@" + hostPort + "/x",
      "http://127.0.0.1:0/x",
      "http://127.0.0.1:65536/x",
      "http://127.0.0.1:80a/x",
      "http://" + hostPort + "/a b",
      "http://" + hostPort + "/x\r\nX-Injected: 1",
      "http://[::1/x",
  };
  for (const std::string& url : cases) {
    auto reply = postJson(url, "{}", kHeaders, 2s);
    EXPECT_FALSE(reply) << "accepted \"" << url << "\"";
  }
  EXPECT_EQ(cloud.count(), 0u);
}

TEST(HttpsClient, EveryBrokenPeerEndsInAnError) {
  struct Case {
    const char* name;
    RawPeer::Mode mode;
    // True when only the time limit can end the call; the error must then say so.
    bool timesOut;
  };
  const Case cases[] = {
      {"closes at once", RawPeer::CloseAtOnce, false},
      {"never answers", RawPeer::Silent, true},
      {"headers one byte at a time", RawPeer::DripHeaders, true},
      {"body one byte at a time", RawPeer::DripBody, true},
  };
  for (const Case& c : cases) {
    RawPeer peer(c.mode);
    // The one second covers the whole exchange. The dripping peers keep sending, so a limit that
    // started again with each byte received would not end these calls.
    auto reply = postJson(peer.url() + "/api/software/sync", "{}", kHeaders, 1s);
    ASSERT_FALSE(reply) << c.name << " gave status " << reply->status;
    // Exactly one connection: a failed request is not tried again.
    EXPECT_EQ(peer.accepted(), 1) << c.name;
    if (c.timesOut) {
      EXPECT_NE(reply.error().text.find("timed out"), std::string::npos) << c.name << ": " << reply.error().text;
    }
    if (c.mode == RawPeer::DripHeaders || c.mode == RawPeer::DripBody) {
      // The client hung up; the peer did not run out of bytes first.
      EXPECT_TRUE(testing::eventually([&] { return peer.clientLeftEarly(); })) << c.name;
    }
  }
}

TEST(HttpsClient, NothingListeningIsAnError) {
  int port;
  {
    // The peer lives only inside this block. Its port was certainly valid, and once the peer is
    // gone nothing should be listening there.
    RawPeer peer(RawPeer::CloseAtOnce);
    port = std::stoi(peer.url().substr(peer.url().rfind(':') + 1));
  }
  auto reply = postJson("http://127.0.0.1:" + std::to_string(port) + "/x", "{}", kHeaders, 2s);
  EXPECT_FALSE(reply);
}

TEST(HttpsClient, CancellingEndsARequestInFlight) {
  RawPeer peer(RawPeer::Silent);
  std::stop_source cancel;
  // Waits for the peer to accept before cancelling, so the stop reaches a request already under
  // way and not one that has yet to connect. Declared after peer and cancel, the thread is joined
  // before either of them is destroyed.
  std::jthread canceller([&] {
    EXPECT_TRUE(testing::eventually([&] { return peer.accepted() > 0; }));
    cancel.request_stop();
  });
  // The limit is long enough that only the cancellation can end it.
  auto reply = postJson(peer.url() + "/x", "{}", kHeaders, 120s, cancel.get_token());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "request cancelled");
}

// Tests both sides of the limit: a body of kMaxReplyBody bytes is accepted whole, and one byte
// more makes the call fail instead of returning a shortened body.
TEST(HttpsClient, RefusesAnOversizedReplyBody) {
  FakeCloud cloud;
  cloud.answer({CloudAnswer::Reply, 200, std::string(kMaxReplyBody + 1, 'x')});
  auto reply = postJson(cloud.url() + "/x", "{}", kHeaders, 5s);
  EXPECT_FALSE(reply);
  cloud.answer({CloudAnswer::Reply, 200, std::string(kMaxReplyBody, 'x')});
  reply = postJson(cloud.url() + "/x", "{}", kHeaders, 5s);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->body.size(), kMaxReplyBody);
}

TEST(HttpsClient, RefusesAServerWhoseCertificateIsNotTrusted) {
  testing::TempDir dir;
  const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  const std::string openssl = testing::findProgram("openssl");
  if (openssl.empty()) GTEST_SKIP() << "no openssl program to make a test certificate";
  auto made = testing::runProcess({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                   "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1"});
  if (made.exitCode != 0) GTEST_SKIP() << "openssl cannot make a test certificate: " << made.err;

  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  // Changed on the server's side and read only after the serving thread has been joined.
  int hits = 0;
  server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("{}", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until the server is stopped, so it needs a thread of its own. The
  // loop below waits until the server runs; a stop() that came earlier could have no effect and
  // leave join() waiting.
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  auto reply = postJson("https://127.0.0.1:" + std::to_string(port) + "/x", "{}", kHeaders, 5s);
  // Stop and join come before the checks because a std::thread destroyed while still joinable ends
  // the program.
  server.stop();
  serving.join();
  EXPECT_FALSE(reply) << "a self-signed certificate was accepted";
  // The refusal must come during the handshake, before the request and its body are sent.
  EXPECT_EQ(hits, 0);
}

}  // namespace
}  // namespace norvane::platform
