// Pairing a PC: a code is exchanged once for a token kept only as its
// SHA-256, typed forms of the code are read alike, a late code is expired,
// a second pair of a shop retires the token before it, bad bodies change
// nothing, and each address has a limited number of attempts.
#include <future>
#include <set>

#include "cloud/pg_connection.h"
#include "cloud/secrets.h"
#include "cloud/service_fixture.h"
#include "support/process.h"

namespace norvane::cloud::testing {
namespace {

using namespace std::chrono_literals;
using norvane::testing::eventually;
using norvane::testing::runSql;

// The tests call Service::Pair directly with a request body and a client address, then compare the
// answer with the rows left in PostgreSQL. The clock is the fixture's and moves only through
// advance(), so expiry and rate windows need no waiting and times can be compared exactly. Races
// are staged by a further connection that holds a row lock until waitersReach sees both pairs
// blocked on it. Refusals of a code or a body come with status 200 and the reason in the body; the
// rate limit and an absent database have a status of their own.
class CloudPairing : public CloudService {
 protected:
  // Waits until n statements of this database wait for a lock.
  bool waitersReach(int n) {
    // Polled, because the pairs run on other threads and take a while to reach the lock. The
    // filter on the database keeps out waits in other databases of the server, and the count must
    // be exactly n.
    return eventually(
        [&] {
          return sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                     "AND wait_event_type = 'Lock'")
                     .one() == std::to_string(n);
        },
        20s);
  }
  std::string hex(const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned: a negative char shifted right would index before the start
    // of digits. For example 0xA7 gives 167 >> 4 = 10, 'a', then 167 & 15 = 7, '7'.
    for (unsigned char b : raw) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  }
};

TEST_F(CloudPairing, ACodeGivesATokenForTheShopKeptOnlyAsItsHash) {
  const std::string shop = makeShop("owner@example.com", "Atelier Centre");
  const std::string code = makeCode(shop);
  const Answer a = service->Pair(pairBody(code, std::string(64, 'a')), "192.0.2.10");
  ASSERT_EQ(a.status, 200);
  const json::Value v = bodyOf(a);
  ASSERT_TRUE(v.value("ok", false)) << a.body;
  const std::string token = v["token"].get<std::string>();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(v["shop"]["id"], shop);
  EXPECT_EQ(v["shop"]["name"], "Atelier Centre");
  EXPECT_EQ(a.body.back(), '\n');

  const auto row = sql("SELECT shop_id, encode(token_hash, 'hex'), fingerprint, device_name, os, app_version, "
                       "paired_at, retired_at IS NULL FROM devices")
                       .rows;
  // This has to be an ASSERT, since the lines after it index row[0].
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(*row[0][0], shop);
  // The hash is taken over the token's text as the client receives it. PostgreSQL's encode writes
  // lower-case hex, which is why hex() does too.
  EXPECT_EQ(*row[0][1], hex(sha256(token)));
  EXPECT_EQ(*row[0][2], std::string(64, 'a'));
  EXPECT_EQ(*row[0][3], "CAISSE-1");
  EXPECT_EQ(*row[0][4], "Windows 10 Pro");
  EXPECT_EQ(*row[0][5], "1.0.0");
  EXPECT_EQ(*row[0][6], "2026-03-01 09:00:00+00");
  // Values arrive as text, so a true boolean reads "t".
  EXPECT_EQ(*row[0][7], "t");
  EXPECT_EQ(sql("SELECT used_at FROM pairing_codes").one(), "2026-03-01 09:00:00+00");

  // Neither the token nor the code is anywhere in the database.
  const std::string everything = sql(
      "SELECT string_agg(t::text, ' ') FROM (SELECT row_to_json(d)::text AS t FROM devices d UNION ALL "
      "SELECT row_to_json(p)::text FROM pairing_codes p UNION ALL SELECT row_to_json(r)::text FROM rate_limits r) x")
                                     .one();
  // row_to_json takes in every column, so a column added later to one of these three tables is
  // searched as well.
  EXPECT_EQ(everything.find(token), std::string::npos);
  EXPECT_EQ(everything.find(code), std::string::npos);
}

TEST_F(CloudPairing, TypedFormsOfTheCodeAreReadAlike) {
  const std::string shop = makeShop();
  // For a code ABCDEFGH the forms after the first are "abcdefgh", "ABCD-EFGH", " ABCD EFGH " and
  // "AB--CDE - FGH".
  const std::function<std::string(std::string)> forms[] = {
      [](std::string c) { return c; },
      [](std::string c) {
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (auto& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return c;
      },
      [](std::string c) { return c.substr(0, 4) + "-" + c.substr(4); },
      [](std::string c) { return " " + c.substr(0, 4) + " " + c.substr(4) + " "; },
      [](std::string c) { return c.substr(0, 2) + "--" + c.substr(2, 3) + " - " + c.substr(5); },
  };
  for (const auto& form : forms) {
    // Each form needs a fresh code, because a successful pair uses the code up.
    const std::string code = makeCode(shop);
    const Answer a = service->Pair(pairBody(form(code), "f"), "192.0.2.10");
    EXPECT_EQ(bodyOf(a).value("ok", false), true) << form(code) << " " << a.body;
  }
}

TEST_F(CloudPairing, ACodeIsUsedOnceAndUnknownOrMalformedCodesAreInvalid) {
  const std::string shop = makeShop();
  const std::string code = makeCode(shop);
  ASSERT_EQ(bodyOf(service->Pair(pairBody(code, "pc-1"), "192.0.2.10")).value("ok", false), true);
  // In turn: the code just used, a well-formed one never drawn, one character too few, one too
  // many, two with a character swapped for 0 or I, nothing, and eight letters that take two bytes
  // each in UTF-8. A used code gets the same answer as an unknown one.
  const std::string tried[] = {code, "ABCDEFGH", "ABCDEFG", "ABCDEFGHJ", "ABCDEFG0", "ABCDEFGI", "", "ÉÉÉÉÉÉÉÉ"};
  for (const auto& c : tried) {
    const Answer a = service->Pair(pairBody(c, "pc-2"), "192.0.2.11");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(errorOf(a), "PAIRING_CODE_INVALID") << c;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM devices").one(), "1");
}

TEST_F(CloudPairing, ACodeExpiresAfter15Minutes) {
  const std::string shop = makeShop();
  const std::string early = makeCode(shop);
  // At 14 min 59 s the code still works; the later one, tried at exactly 15 min, does not, so the
  // limit itself already counts as expired.
  advance(15min - 1s);
  EXPECT_EQ(bodyOf(service->Pair(pairBody(early, "f"), "192.0.2.10")).value("ok", false), true);

  const std::string late = makeCode(shop);
  advance(15min);
  EXPECT_EQ(errorOf(service->Pair(pairBody(late, "f"), "192.0.2.10")), "PAIRING_CODE_EXPIRED");
  // An hour later the answer is still "expired" and not "invalid": the refusal before it left the
  // code known.
  advance(1h);
  EXPECT_EQ(errorOf(service->Pair(pairBody(late, "f"), "192.0.2.10")), "PAIRING_CODE_EXPIRED");
  EXPECT_EQ(sql("SELECT count(*) FROM devices").one(), "1");
}

TEST_F(CloudPairing, ASecondPairOfTheShopRetiresTheTokenBeforeIt) {
  const std::string shop = makeShop();
  const Paired first = pairDevice(shop, "old-pc");
  // The minute between the pairs gives the rows a definite order by paired_at, and shows that
  // retired_at is the time of the second pair, 09:01, and not that of the first.
  advance(1min);
  const Paired second = pairDevice(shop, "new-pc");
  ASSERT_NE(first.token, second.token);
  const auto rows = sql("SELECT fingerprint, retired_at, retired_reason FROM devices ORDER BY paired_at").rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0][0], "old-pc");
  EXPECT_EQ(*rows[0][1], "2026-03-01 09:01:00+00");
  EXPECT_EQ(*rows[0][2], "REPLACED");
  EXPECT_EQ(*rows[1][0], "new-pc");
  // An empty optional stands for SQL NULL: the newer device is still current.
  EXPECT_FALSE(rows[1][1]);
  // Another shop's device is not touched.
  const Paired other = pairDevice(makeShop("other@example.com", "Annexe"), "third-pc");
  // The two current devices are new-pc and third-pc, one for each shop.
  EXPECT_EQ(sql("SELECT count(*) FROM devices WHERE retired_at IS NULL").one(), "2");
}

TEST_F(CloudPairing, TwoPairsAtOnceWithOneCodeGiveOneToken) {
  const std::string shop = makeShop();
  const std::string code = makeCode(shop);
  // Hold the code's row so that both pairs reach it and wait, then let go.
  auto blocker = pg::Connection::open(conninfo());
  ASSERT_TRUE(blocker);
  ASSERT_TRUE((*blocker)->exec("BEGIN"));
  ASSERT_TRUE((*blocker)->exec("SELECT 1 FROM pairing_codes FOR UPDATE"));
  // std::launch::async matters here: a deferred call would not start before get(), and the wait
  // for two blocked statements would never be met.
  auto a = std::async(std::launch::async, [&] { return service->Pair(pairBody(code, "pc-a"), "192.0.2.1"); });
  auto b = std::async(std::launch::async, [&] { return service->Pair(pairBody(code, "pc-b"), "192.0.2.2"); });
  // Both must be blocked before the commit. Otherwise one pair could finish before the other
  // began, and the test would pass without any race.
  ASSERT_TRUE(waitersReach(2));
  ASSERT_TRUE((*blocker)->commit());
  const Answer answers[] = {a.get(), b.get()};
  // Which pair wins is not fixed, so the successes are counted and the loser alone is checked for
  // its error.
  int tokens = 0;
  for (const auto& ans : answers) {
    if (bodyOf(ans).value("ok", false)) ++tokens;
    else EXPECT_EQ(errorOf(ans), "PAIRING_CODE_INVALID");
  }
  EXPECT_EQ(tokens, 1);
  EXPECT_EQ(sql("SELECT count(*) FROM devices").one(), "1");
}

TEST_F(CloudPairing, TwoPairsAtOnceWithTwoCodesOfOneShopLeaveOneCurrentToken) {
  const std::string shop = makeShop();
  // Two live codes of one shop (a new code drops the unused one, so the
  // first is put back as the operator's earlier one).
  const std::string first = makeCode(shop);
  ASSERT_TRUE(sql("CREATE TABLE kept AS SELECT * FROM pairing_codes").ok());
  const std::string second = makeCode(shop);
  // SELECT * fits because CREATE TABLE AS gave kept the same columns in the same order.
  ASSERT_TRUE(sql("INSERT INTO pairing_codes SELECT * FROM kept").ok());
  auto blocker = pg::Connection::open(conninfo());
  ASSERT_TRUE(blocker);
  ASSERT_TRUE((*blocker)->exec("BEGIN"));
  // Two codes are two rows, so a lock on one of them would not bring these pairs together. The
  // shop's row is what they have in common.
  ASSERT_TRUE((*blocker)->exec("SELECT 1 FROM shops FOR UPDATE"));
  auto a = std::async(std::launch::async, [&] { return service->Pair(pairBody(first, "pc-a"), "192.0.2.1"); });
  auto b = std::async(std::launch::async, [&] { return service->Pair(pairBody(second, "pc-b"), "192.0.2.2"); });
  ASSERT_TRUE(waitersReach(2));
  ASSERT_TRUE((*blocker)->commit());
  EXPECT_EQ(bodyOf(a.get()).value("ok", false), true);
  EXPECT_EQ(bodyOf(b.get()).value("ok", false), true);
  // Both calls succeed and both tokens were given out, but whichever pair comes second retires the
  // device of the first.
  EXPECT_EQ(sql("SELECT count(*) FROM devices").one(), "2");
  EXPECT_EQ(sql("SELECT count(*) FROM devices WHERE retired_at IS NULL").one(), "1");
}

TEST_F(CloudPairing, BodiesThatAreNotAPairChangeNothing) {
  const std::string shop = makeShop();
  const std::string code = makeCode(shop);
  // Replaces or adds one member of an otherwise valid body, so that a refusal can only be due to
  // that member.
  auto with = [&](const char* member, json::Object value) {
    json::Object o = json::parseWhole(pairBody(code, "f")).value();
    o[member] = std::move(value);
    return json::dump(o);
  };
  // Covers text that is no single JSON object, missing members, wrong types, control characters
  // and an overlong text. The explicit length in std::string("PC\0", 3) keeps the NUL; without it
  // the text would end at "PC" and be valid.
  const std::string bodies[] = {
      "",
      "not json",
      "[]",
      "\"" + code + "\"",
      pairBody(code, "f") + "{}",
      "{\"fingerprint\":\"f\"}",
      with("code", 12345678),
      with("code", nullptr),
      "{\"code\":\"" + code + "\"}",
      with("fingerprint", ""),
      with("fingerprint", 7),
      with("fingerprint", "a\tb"),
      with("deviceName", true),
      with("os", json::Object::array()),
      with("appVersion", std::string(257, 'v')),
      with("deviceName", std::string("PC\0", 3)),
      std::string(100, '[') + std::string(100, ']'),
  };
  for (const auto& body : bodies) {
    const Answer a = service->Pair(body, "192.0.2.10");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(errorOf(a), "BAD_REQUEST") << body;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM devices").one(), "0");
  // The code is still open after all these refusals, and the pair below succeeds with it.
  EXPECT_EQ(sql("SELECT count(*) FROM pairing_codes WHERE used_at IS NULL").one(), "1");
  // Absent device texts are empty, and null reads as absent.
  const Answer ok = service->Pair("{\"code\":\"" + code + "\",\"fingerprint\":\"f\",\"os\":null}", "192.0.2.11");
  EXPECT_EQ(bodyOf(ok).value("ok", false), true) << ok.body;
  EXPECT_EQ(sql("SELECT device_name || '|' || os || '|' || app_version FROM devices").one(), "||");
}

TEST_F(CloudPairing, EachAddressHasTenAttemptsAWindowSharedByEveryInstance) {
  const std::string shop = makeShop();
  auto otherInstance = openService();
  // The attempts alternate between the instances, so each sees only half of them; with a limit of
  // ten, that is five. Only a count kept in the shared database can then refuse the next one on
  // both.
  for (int i = 0; i < kPairAttempts; ++i) {
    Service& s = i % 2 ? *otherInstance : *service;
    EXPECT_EQ(errorOf(s.Pair(pairBody("ABCDEFGH", "f"), "198.51.100.7")), "PAIRING_CODE_INVALID") << i;
  }
  // A valid code, so that the refusals below can come only from the limit. They do not use it up:
  // the other address pairs with it afterwards.
  const std::string code = makeCode(shop);
  for (Service* s : {service.get(), otherInstance.get()}) {
    const Answer limited = s->Pair(pairBody(code, "f"), "198.51.100.7");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, "{\"ok\":false,\"error\":\"RATE_LIMITED\"}\n");
  }
  // Another address is not held back; the window's end frees this one.
  EXPECT_EQ(bodyOf(service->Pair(pairBody(code, "f"), "198.51.100.8")).value("ok", false), true);
  // One second before the window's end the address is still refused, and at the end it is free.
  // The refused attempt in between does not lengthen the window.
  advance(kRateWindow - 1s);
  EXPECT_EQ(service->Pair(pairBody(makeCode(shop), "f"), "198.51.100.7").status, 429);
  advance(1s);
  EXPECT_EQ(bodyOf(service->Pair(pairBody(makeCode(shop), "f"), "198.51.100.7")).value("ok", false), true);
}

TEST_F(CloudPairing, ADatabaseOutOfReachAnswers503) {
  const std::string shop = makeShop();
  const std::string code = makeCode(shop);
  ASSERT_TRUE(server().stop());
  const Answer down = service->Pair(pairBody(code, "f"), "192.0.2.10");
  // The server is brought back before the answer is judged, because the last pair needs it. That
  // pair uses the same code, so the failed call must not have spent it.
  ASSERT_TRUE(server().start()) << server().error();
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body, "{\"ok\":false,\"error\":\"DATABASE_UNAVAILABLE\"}\n");
  EXPECT_EQ(bodyOf(service->Pair(pairBody(code, "f"), "192.0.2.10")).value("ok", false), true);
}

}  // namespace
}  // namespace norvane::cloud::testing
