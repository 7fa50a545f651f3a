// An operator's way to a paired PC, through the real norvane-cloud: an
// account, a shop and a pairing code from the command line, the code
// exchanged on the pair route; and whose address the per-address limits
// count.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cloud/program_harness.h"
#include "cloud/service.h"
#include "support/postgres.h"

namespace norvane::cloudtest {
namespace {

class ProgramPairing : public testing::PostgresTest {};

Json pairBody(const std::string& code) {
  return {{"code", code}, {"fingerprint", "fp-program-test"}, {"deviceName", "COMPTOIR-1"},
          {"os", "Windows 11 Pro"}, {"appVersion", "1.0.0"}};
}

TEST_F(ProgramPairing, MakesAccountsShopsAndCodesThatPairAPC) {
  const std::string password = "correct horse battery staple";
  auto account = cloudCommand(conninfo(), {"--create-account", "Owner@Example.dz"}, password + "\r\n");
  ASSERT_EQ(account.exitCode, 0) << account.err;
  EXPECT_TRUE(std::regex_match(account.out, std::regex(R"([0-9]+\n)"))) << account.out;
  EXPECT_EQ(account.err, "");
  const std::string hash = sql("SELECT password_hash FROM accounts WHERE email = 'owner@example.dz'").one();
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find(password), std::string::npos);

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* reason;
  } refused[] = {
      {"the same account again", {"--create-account", "owner@example.dz"}, "another long password\n", "ACCOUNT_EXISTS"},
      {"a short password", {"--create-account", "other@example.dz"}, "short\n", "PASSWORD_TOO_SHORT"},
      {"an e-mail that is none", {"--create-account", "not-an-email"}, password + "\n", "EMAIL_INVALID"},
      {"a shop of nobody", {"--create-shop", "nobody@example.dz", "Atelier"}, "", "ACCOUNT_UNKNOWN"},
      {"a shop without a name", {"--create-shop", "owner@example.dz", ""}, "", "SHOP_NAME_INVALID"},
      {"a code for no shop", {"--pairing-code", "00000000-0000-0000-0000-000000000000"}, "", "SHOP_UNKNOWN"},
  };
  for (const auto& k : refused) {
    const auto r = cloudCommand(conninfo(), k.args, k.input);
    EXPECT_EQ(r.exitCode, 1) << k.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << k.name;
    EXPECT_NE(r.err.find(k.reason), std::string::npos) << k.name << ": " << r.err;
    EXPECT_EQ(r.err.find(password), std::string::npos) << k.name;
  }

  auto shop = cloudCommand(conninfo(), {"--create-shop", "owner@example.dz", "Atelier Bab Ezzouar"});
  ASSERT_EQ(shop.exitCode, 0) << shop.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(shop.out, m, std::regex(R"(([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\n)")))
      << shop.out;
  const std::string shopId = m[1];
  auto code = cloudCommand(conninfo(), {"--pairing-code", shopId});
  ASSERT_EQ(code.exitCode, 0) << code.err;
  ASSERT_TRUE(std::regex_match(code.out, m, std::regex(R"(([ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8})\n)"))) << code.out;
  const std::string pairingCode = m[1];

  CloudProgram cloud(conninfo());
  ASSERT_TRUE(cloud.started()) << cloud.process().err();
  // As a person types it off a screen: in lower case, in two groups.
  std::string typed = pairingCode.substr(0, 4) + "-" + pairingCode.substr(4);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Reply paired = cloud.post("/api/software/pair", pairBody(typed));
  ASSERT_EQ(paired.status, 200) << paired;
  const Json answer = paired.json();
  ASSERT_EQ(answer.value("ok", false), true) << paired;
  const std::string token = answer.value("token", "");
  EXPECT_GE(token.size(), 43u) << paired;
  EXPECT_EQ(answer["shop"], (Json{{"id", shopId}, {"name", "Atelier Bab Ezzouar"}}));
  // Used once.
  const Reply again = cloud.post("/api/software/pair", pairBody(pairingCode));
  EXPECT_EQ(again.body, "{\"ok\":false,\"error\":\"PAIRING_CODE_INVALID\"}\n") << again;

  EXPECT_EQ(cloud.stop(), 0);
  for (const std::string& secret : {token, pairingCode, password}) {
    EXPECT_EQ(cloud.process().out().find(secret), std::string::npos);
    EXPECT_EQ(cloud.process().err().find(secret), std::string::npos);
  }
}

// The per-address limit of pairing counts X-Forwarded-For's last address
// from a trusted proxy (loopback here, by default), and the socket's peer
// for everyone else, whatever they say.
TEST_F(ProgramPairing, BelievesForwardedAddressesOnlyFromTrustedProxies) {
  const Json wrong = pairBody("ZZZZZZZZ");
  auto attempt = [&](const CloudProgram& cloud, const std::string& forwarded) {
    return cloud.post("/api/software/pair", wrong, {{"X-Forwarded-For", forwarded}}).status;
  };
  CloudProgram behindProxy(conninfo());
  CloudProgram direct(conninfo(), {{"NORVANE_TRUSTED_PROXIES", "none"}});
  ASSERT_TRUE(behindProxy.started()) << behindProxy.process().err();
  ASSERT_TRUE(direct.started()) << direct.process().err();

  // Many clients behind the proxy: each has its own attempts.
  for (int i = 1; i <= 2 * cloud::kPairAttempts; ++i)
    EXPECT_EQ(attempt(behindProxy, "198.51.100." + std::to_string(i)), 200) << i;
  // One client, whatever it puts before the proxy's own entry.
  for (int i = 1; i <= cloud::kPairAttempts; ++i)
    EXPECT_EQ(attempt(behindProxy, "10.0.0." + std::to_string(i) + ", 203.0.113.5"), 200) << i;
  EXPECT_EQ(attempt(behindProxy, "10.9.9.9, 203.0.113.5"), 429);
  // Without a trusted proxy, the header is the client's say: every attempt
  // is the peer's.
  for (int i = 1; i <= cloud::kPairAttempts; ++i)
    EXPECT_EQ(attempt(direct, "192.0.2." + std::to_string(i)), 200) << i;
  EXPECT_EQ(attempt(direct, "192.0.2.200"), 429);
  // Each instance sees the other's count: the limit lives in the database.
  EXPECT_EQ(attempt(behindProxy, "127.0.0.1"), 429);
}

}  // namespace
}  // namespace norvane::cloudtest
