// The per-address limits on the routes that take a secret, through the real
// norvane-cloud: pairing codes tried (every attempt counts) and tokens that
// are not known (on sync and export together). One address past its limit
// gets 429 RATE_LIMITED, even with a right secret, while another address
// goes on; the count lives in the database, so every instance refuses the
// same address. Two clients are told apart by their own socket address
// (127.0.0.1 and 127.0.0.2, no proxy trusted) or, behind a trusted proxy,
// by the address it adds to X-Forwarded-For.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cloud/service.h"
#include "cloud/shop_state.h"

namespace norvane::cloudtest {
namespace {

// A client: the local address its connections come from, and the
// X-Forwarded-For it sends (none when empty).
struct Client {
  std::string source;
  std::string forwardedFor;
};

// One POST to 127.0.0.1:port from client's address; status -1 when no
// whole reply came.
Reply postFrom(const Client& client, int port, const std::string& path, const std::string& body) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  timeval wait{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool addressed = ::inet_pton(AF_INET, client.source.c_str(), &from.sin_addr) == 1 &&
                         ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr) == 1;
  if (!addressed || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return reply;
  }
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n";
  if (!client.forwardedFor.empty()) request += "X-Forwarded-For: " + client.forwardedFor + "\r\n";
  request += "\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Until the head and as many bytes as it says have come.
  std::string got;
  char buf[16384];
  for (;;) {
    const std::size_t headEnd = got.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      std::string head = got.substr(0, headEnd);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t length = head.find("\r\ncontent-length:");
      if (length != std::string::npos) {
        const std::size_t want = std::stoul(head.substr(length + 17));
        if (got.size() >= headEnd + 4 + want) {
          reply.status = std::stoi(got.substr(9, 3));
          reply.body = got.substr(headEnd + 4, want);
          break;
        }
      }
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

// How two clients reach the service, and the setting that makes it so.
struct Addressing {
  const char* name;
  EnvChanges env;
  Client first, second;
};

void PrintTo(const Addressing& a, std::ostream* os) { *os << a.name; }

const Addressing kAddressings[] = {
    {"OwnAddresses", {{"NORVANE_TRUSTED_PROXIES", "none"}}, {"127.0.0.1", ""}, {"127.0.0.2", ""}},
    {"BehindTheProxy", {}, {"127.0.0.1", "203.0.113.7"}, {"127.0.0.1", "203.0.113.8"}},
};

class CloudRateLimits : public testing::PostgresTest, public ::testing::WithParamInterface<Addressing> {
 protected:
  Json pairBody(const std::string& code) const {
    return Json{{"code", code}, {"fingerprint", "fp-limits"}, {"deviceName", "COMPTOIR"}, {"os", "Windows 11 Pro"}};
  }
};

// Codes tried from one address: the first kPairAttempts answered, then
// 429 for any code, a right one included (which stays unused); another
// address still pairs.
TEST_P(CloudRateLimits, PairingAttemptsAreLimitedPerAddress) {
  const Addressing& a = GetParam();
  CloudProgram cloud(conninfo(), a.env), other(conninfo(), a.env);
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  ASSERT_TRUE(other.started()) << other.process().err();
  const PairingSetup shop = makeShop(conninfo(), "owner@example.dz", "Atelier Kouba");
  ASSERT_FALSE(shop.code.empty());
  auto pair = [&](const CloudProgram& to, const Client& from, const std::string& code) {
    return postFrom(from, to.port(), "/api/software/pair", pairBody(code).dump());
  };

  for (int i = 1; i <= cloud::kPairAttempts; ++i) {
    const Reply r = pair(i % 2 ? cloud : other, a.first, "ZZZZ-ZZZ" + std::to_string(2 + i % 8));
    EXPECT_EQ(r.status, 200) << i << ": " << r;
    EXPECT_EQ(r.body, refused("PAIRING_CODE_INVALID")) << i;
  }
  for (const CloudProgram* to : {&cloud, &other}) {
    const Reply wrong = pair(*to, a.first, "ZZZZZZZZ");
    EXPECT_EQ(wrong.status, 429) << wrong;
    EXPECT_EQ(wrong.body, refused("RATE_LIMITED"));
    const Reply right = pair(*to, a.first, shop.code);
    EXPECT_EQ(right.status, 429) << right;
  }
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM pairing_codes WHERE used_at IS NOT NULL"), 0);
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM devices"), 0);

  const Reply wrong = pair(cloud, a.second, "ZZZZZZZZ");
  EXPECT_EQ(wrong.body, refused("PAIRING_CODE_INVALID")) << wrong;
  const Reply right = pair(other, a.second, shop.code);
  EXPECT_EQ(right.status, 200) << right;
  EXPECT_EQ(right.json().value("ok", false), true) << right;
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM devices"), 1);
}

// Tokens that are not known, sent from one address to sync and export
// alike: the first kUnknownTokens answered TOKEN_UNKNOWN, then 429 for any
// token, a right one included (nothing it sends is written), since a
// guess that hit must look like one that missed. A right token with a
// wrong fingerprint is no guess and never counts; pairing has its own
// count; another address pushes and guesses on.
TEST_P(CloudRateLimits, UnknownTokensAreLimitedPerAddressOnSyncAndExport) {
  const Addressing& a = GetParam();
  CloudProgram cloud(conninfo(), a.env), other(conninfo(), a.env);
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  ASSERT_TRUE(other.started()) << other.process().err();
  const PairingSetup shop = makeShop(conninfo(), "owner@example.dz", "Atelier Kouba");
  const Reply paired = postFrom(a.second, cloud.port(), "/api/software/pair", pairBody(shop.code).dump());
  const std::string token = paired.json().value("token", "");
  ASSERT_FALSE(token.empty()) << paired;
  const Json oneItem = Json::array({repairItem(hexId(1), "2026-02-01T10:00:00Z", "première")});
  auto sync = [&](const CloudProgram& to, const Client& from, const std::string& t, const std::string& fp) {
    return postFrom(from, to.port(), "/api/software/sync", pushBody(t, fp, oneItem).dump());
  };
  auto exportFrom = [&](const CloudProgram& to, const Client& from, const std::string& t) {
    return postFrom(from, to.port(), "/api/software/export", Json{{"token", t}, {"fingerprint", "fp-limits"}}.dump());
  };

  for (int i = 0; i < 2 * cloud::kUnknownTokens; ++i) {
    const Reply r = sync(i % 2 ? cloud : other, a.first, token, "fp-another-pc");
    EXPECT_EQ(r.body, refused("FINGERPRINT_MISMATCH")) << i << ": " << r;
  }
  for (int i = 1; i <= cloud::kUnknownTokens; ++i) {
    const std::string guess = "guess-" + std::to_string(i) + std::string(37, 'x');
    const Reply r = i % 2 ? sync(cloud, a.first, guess, "fp-limits") : exportFrom(other, a.first, guess);
    EXPECT_EQ(r.status, 200) << i << ": " << r;
    EXPECT_EQ(r.body, refused("TOKEN_UNKNOWN")) << i;
  }
  for (const CloudProgram* to : {&cloud, &other}) {
    const std::string guess = "guess-past-the-limit" + std::string(23, 'x');
    for (const Reply& r : {sync(*to, a.first, guess, "fp-limits"), exportFrom(*to, a.first, guess),
                           sync(*to, a.first, token, "fp-limits"), exportFrom(*to, a.first, token)}) {
      EXPECT_EQ(r.status, 429) << r;
      EXPECT_EQ(r.body, refused("RATE_LIMITED"));
    }
  }
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM records"), 0);
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM devices WHERE last_push_at IS NOT NULL"), 0);
  const Reply pairing = postFrom(a.first, cloud.port(), "/api/software/pair", pairBody("ZZZZZZZZ").dump());
  EXPECT_EQ(pairing.body, refused("PAIRING_CODE_INVALID")) << pairing;

  const Reply guess = sync(other, a.second, "guess-from-elsewhere" + std::string(23, 'x'), "fp-limits");
  EXPECT_EQ(guess.body, refused("TOKEN_UNKNOWN")) << guess;
  const Reply pushed = sync(cloud, a.second, token, "fp-limits");
  EXPECT_EQ(pushed.body, acceptedAll(1)) << pushed;
  const Reply page = exportFrom(other, a.second, token);
  EXPECT_EQ(page.json().value("total", -1), 1) << page;
  EXPECT_EQ(sqlNumber(conninfo(), "SELECT count(*) FROM records"), 1);
}

// Guesses sent all at once, from one address to two instances: no more of
// them answered than the limit, however many are in flight together.
TEST_P(CloudRateLimits, GuessesAtOnceGetNoMoreAnswersThanTheLimit) {
  const Addressing& a = GetParam();
  CloudProgram cloud(conninfo(), a.env), other(conninfo(), a.env);
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  ASSERT_TRUE(other.started()) << other.process().err();
  constexpr int kAtOnce = 96;
  std::vector<Reply> replies(kAtOnce);
  std::vector<std::thread> senders;
  std::atomic<int> ready{0};
  for (int i = 0; i < kAtOnce; ++i) {
    senders.emplace_back([&, i] {
      const std::string guess = "guess-at-once-" + std::to_string(i) + std::string(30, 'x');
      const std::string path = i % 2 ? "/api/software/sync" : "/api/software/export";
      const std::string body = i % 2 ? pushBody(guess, "fp-limits", Json::array()).dump()
                                     : Json{{"token", guess}, {"fingerprint", "fp-limits"}}.dump();
      ++ready;
      while (ready < kAtOnce) std::this_thread::yield();
      replies[i] = postFrom(a.first, (i / 2) % 2 ? cloud.port() : other.port(), path, body);
    });
  }
  for (std::thread& t : senders) t.join();
  int answered = 0, limited = 0;
  for (const Reply& r : replies) {
    if (r.body == refused("TOKEN_UNKNOWN"))
      ++answered;
    else if (r.status == 429 && r.body == refused("RATE_LIMITED"))
      ++limited;
    else
      ADD_FAILURE() << r;
  }
  std::printf("[ figures  ] %d guesses at once: %d answered, %d limited\n", kAtOnce, answered, limited);
  EXPECT_EQ(answered, cloud::kUnknownTokens);
  EXPECT_EQ(limited, kAtOnce - cloud::kUnknownTokens);
}

INSTANTIATE_TEST_SUITE_P(Clients, CloudRateLimits, ::testing::ValuesIn(kAddressings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norvane::cloudtest
