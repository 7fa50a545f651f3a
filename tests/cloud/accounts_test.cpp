// The command line's work: accounts with Argon2id passwords, shops, and
// pairing codes kept only as their SHA-256.
#include "cloud/secrets.h"
#include "cloud/service_fixture.h"

namespace norvane::cloud::testing {
namespace {

class CloudAccounts : public CloudService {};

TEST_F(CloudAccounts, AnAccountKeepsItsEmailInLowerCaseAndOnlyAnArgon2idString) {
  // The spaces and capitals are there to be removed: the stored address is compared below without
  // them.
  auto id = service->CreateAccount("  Owner@Example.COM ", "correct horse battery");
  ASSERT_TRUE(id) << id.error().text;
  const auto row = sql("SELECT account_id, email, password_hash FROM accounts").rows.at(0);
  EXPECT_EQ(*row[0], *id);
  EXPECT_EQ(*row[1], "owner@example.com");
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(row[2]->rfind("$argon2id$", 0), 0u) << *row[2];
  EXPECT_TRUE(passwordMatches(*row[2], "correct horse battery"));
  // Other capitals and another password still meet the same stored address, so the second account
  // is refused and the count stays at one.
  EXPECT_EQ(service->CreateAccount("OWNER@example.com", "another password").error().text, "ACCOUNT_EXISTS");
  EXPECT_EQ(sql("SELECT count(*) FROM accounts").one(), "1");
}

TEST_F(CloudAccounts, RefusesWhatCannotBeAnAccountAndStoresNothing) {
  // The address with a NUL is built with its length, 18, since a plain literal would end at the
  // NUL and test only "owner@ex". The long address comes to 255 bytes. Password length goes by
  // characters: "correct horse" and the Arabic one both take 13 bytes, yet only the Arabic one,
  // with 7 characters, is too short.
  const struct {
    std::string email, password, error;
  } cases[] = {
      {"", "correct horse", "EMAIL_INVALID"},
      {"owner", "correct horse", "EMAIL_INVALID"},
      {"@example.com", "correct horse", "EMAIL_INVALID"},
      {"owner@", "correct horse", "EMAIL_INVALID"},
      {"a@b@example.com", "correct horse", "EMAIL_INVALID"},
      {"own er@example.com", "correct horse", "EMAIL_INVALID"},
      {"owner@exa\nmple.com", "correct horse", "EMAIL_INVALID"},
      {std::string("owner@ex\0ample.com", 18), "correct horse", "EMAIL_INVALID"},
      {"owner@\xFF.com", "correct horse", "EMAIL_INVALID"},
      {std::string(250, 'a') + "@x.dz", "correct horse", "EMAIL_INVALID"},
      {"owner@example.com", "short", "PASSWORD_TOO_SHORT"},
      {"owner@example.com", "سبعة حر", "PASSWORD_TOO_SHORT"},  // 7 letters, 13 bytes
      {"owner@example.com", std::string(1025, 'p'), "PASSWORD_TOO_LONG"},
  };
  for (const auto& c : cases) {
    auto r = service->CreateAccount(c.email, c.password);
    ASSERT_FALSE(r) << c.email;
    EXPECT_EQ(r.error().text, c.error) << c.email;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM accounts").one(), "0");
  // The address refused above for its passwords is accepted with a long enough one, here 11 Arabic
  // characters counting the space.
  EXPECT_TRUE(service->CreateAccount("owner@example.com", "ثمانية حروف"));
}

TEST_F(CloudAccounts, ShopsBelongToTheirAccount) {
  ASSERT_TRUE(service->CreateAccount("owner@example.com", "correct horse"));
  auto a = service->CreateShop("Owner@example.com", "  Atelier Centre ");
  auto b = service->CreateShop("owner@example.com", "ورشة باب الوادي");
  ASSERT_TRUE(a) << a.error().text;
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_NE(*a, *b);
  // A UUID.
  EXPECT_EQ(a->size(), 36u);
  // The cast makes PostgreSQL parse the ids: a malformed one would fail the query instead of being
  // counted.
  EXPECT_EQ(sql("SELECT count(*) FROM shops WHERE shop_id::uuid IS NOT NULL").one(), "2");
  EXPECT_EQ(sql("SELECT name FROM shops WHERE shop_id = '" + *a + "'").one(), "Atelier Centre");
  // The two shops were made with the address in different capitals, and still hang on one account.
  EXPECT_EQ(sql("SELECT count(DISTINCT account_id) FROM shops").one(), "1");
}

TEST_F(CloudAccounts, RefusesAShopWithoutAnAccountOrAName) {
  ASSERT_TRUE(service->CreateAccount("owner@example.com", "correct horse"));
  // A malformed address gets the same answer as one with no account. Among the names, \x01 is a
  // control character and the final \xC3 starts a UTF-8 letter that never ends.
  const struct {
    std::string email, name, error;
  } cases[] = {
      {"nobody@example.com", "Atelier", "ACCOUNT_UNKNOWN"},
      {"not an e-mail", "Atelier", "ACCOUNT_UNKNOWN"},
      {"owner@example.com", "", "SHOP_NAME_INVALID"},
      {"owner@example.com", "   ", "SHOP_NAME_INVALID"},
      {"owner@example.com", "Ate\x01lier", "SHOP_NAME_INVALID"},
      {"owner@example.com", "Atelier\xC3", "SHOP_NAME_INVALID"},
      {"owner@example.com", std::string(201, 'a'), "SHOP_NAME_INVALID"},
  };
  for (const auto& c : cases) {
    auto r = service->CreateShop(c.email, c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text, c.error) << c.email << " / " << c.name;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM shops").one(), "0");
  // 200 Arabic letters take 400 bytes and pass, while 201 ASCII letters were refused: the limit
  // counts characters, not bytes.
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "ش";
  EXPECT_TRUE(service->CreateShop("owner@example.com", longest));
}

TEST_F(CloudAccounts, APairingCodeIsKeptAsItsHashFor15Minutes) {
  const std::string shop = makeShop();
  auto code = service->MakePairingCode(shop);
  ASSERT_TRUE(code) << code.error().text;
  ASSERT_EQ(code->size(), 8u);
  // The database hashes the returned code itself and compares it with the stored value, so the
  // match also fixes the encoding hashed, UTF-8.
  const auto row = sql("SELECT code_hash = sha256(convert_to('" + *code +
                       "', 'UTF8')), expires_at - created_at, created_at, used_at IS NULL FROM pairing_codes")
                       .rows;
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(*row[0][0], "t");
  EXPECT_EQ(*row[0][1], "00:15:00");
  // An exact time can match only if the row is stamped from a clock the fixture sets, not from the
  // database's current time.
  EXPECT_EQ(*row[0][2], "2026-03-01 09:00:00+00");
  EXPECT_EQ(*row[0][3], "t");
  // A new code replaces the one not yet used.
  auto next = service->MakePairingCode(shop);
  ASSERT_TRUE(next);
  EXPECT_EQ(sql("SELECT count(*) FROM pairing_codes").one(), "1");
  // The replaced code is tried first, while its successor is still unused; the refusal must not
  // spend the new code, which pairs on the next line.
  EXPECT_EQ(service->Pair(pairBody(*code, "f"), "192.0.2.1").body, "{\"ok\":false,\"error\":\"PAIRING_CODE_INVALID\"}\n");
  EXPECT_EQ(bodyOf(service->Pair(pairBody(*next, "f"), "192.0.2.1")).value("ok", false), true);
}

TEST_F(CloudAccounts, NoCodeForAShopThatDoesNotExist) {
  // A well-formed id that no shop has, then ids that are no UUID at all: malformed text must get
  // the same answer, not a database error. The last one is given its length so that the NUL stays
  // inside.
  for (std::string id : {std::string("0b5a3d3c-0000-4000-8000-000000000000"), std::string("not-a-uuid"),
                         std::string(""), std::string(65, 'a'), std::string("a\0b", 3)}) {
    auto r = service->MakePairingCode(id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().text, "SHOP_UNKNOWN") << id;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM pairing_codes").one(), "0");
}

TEST_F(CloudAccounts, ADatabaseOutOfReachIsSaid) {
  const std::string shop = makeShop();
  ASSERT_TRUE(server().stop());
  const auto account = service->CreateAccount("second@example.com", "correct horse");
  const auto newShop = service->CreateShop("owner@example.com", "Annexe");
  const auto code = service->MakePairingCode(shop);
  // The server is started again before anything is asserted, because a failed ASSERT leaves the
  // test at once and would leave the server stopped. The three results were gathered while it was
  // down.
  ASSERT_TRUE(server().start()) << server().error();
  for (const auto* r : {&account, &newShop, &code}) {
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().text.rfind("DATABASE_UNAVAILABLE: ", 0), 0u) << r->error().text;
  }
  // The same service object works again after the restart, with the shop made before it.
  EXPECT_TRUE(service->MakePairingCode(shop));
}

}  // namespace
}  // namespace norvane::cloud::testing
