// The exact bytes of the list, the customer directory and the dashboard for
// one seeded store, across periods, filters, sorts and pages: the read
// models are rewritten from time to time, and a client (the interface, the
// cloud) sees the text, not the values. Each answer is pinned by its
// length and SHA-256; a few short ones are pinned in full, so a reader sees
// what the digests stand for. The clock is fixed in early 2000, so "all"
// stays a few weeks long.
#include <gtest/gtest.h>

#include <random>

#include "crypto/primitives.h"
#include "domain/repair_record.h"
#include "domain/repairs.h"
#include "store/store.h"
#include "base/times.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"
#include "views/customers.h"
#include "views/dashboard.h"
#include "views/repair_list.h"
#include "domain/open_shop.h"

namespace norvane::views {
namespace {

using domain::Repair;

Seconds at(const char* iso) { return *parseISO(iso); }

// About forty repairs from November 1999 to the clock's day, in every
// status, with names and notes that need escaping, shared phones, prices
// missing or not, costs of both kinds and payments (some corrections).
// rng() % n rather than a distribution: the sequence is the same with every
// standard library.
void seedStore(store::Store& st, Seconds now) {
  // The standard fixes the output of mt19937 for a given seed, so the records come out the same on
  // each run. The draws form one stream: adding, removing or reordering one rng() call changes the
  // records after it and with them the pins below.
  std::mt19937 rng(2000);
  const char* statuses[] = {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED"};
  const char* names[] = {"Amine Benali", "<Sara & Co>", "محمد بن علي", "élodie", "", "SARA & CO"};
  const char* phones[] = {"0551234567", "", "0660000001", "0770000000", "0551234567"};
  const char* devices[] = {"Galaxy A52", "iPhone 12", "Redmi Note 8", "Pixel \"7\""};
  const char* technicians[] = {"Karim", "yacine", "", " KARIM "};
  store::Store::Held held = st.lock();
  for (int i = 0; i < 40; ++i) {
    Repair r;
    char id[40];
    std::snprintf(id, sizeof id, "0000000000000000000000000000%04d", i);
    r.ID = id;
    // 7 and 40 share no factor, so the forty references are distinct, R-1000 to R-1039, but out of
    // id order: i = 1 gives R-1007 and i = 6 gives R-1002. Sorting by reference thus differs from
    // the order of storing.
    r.Reference = "R-" + std::to_string(1000 + (i * 7) % 40);
    r.Status = statuses[rng() % 7];
    // At most 120 days back, which from the fixed clock reaches 16 November 1999.
    const Seconds created = now - std::chrono::seconds{static_cast<std::int64_t>(rng() % (120 * 86400))};
    r.CreatedAt = formatISO(created);
    const Seconds changed = created + std::chrono::seconds{static_cast<std::int64_t>(rng() % (3 * 86400))};
    // The change follows creation by less than three days and is cut at the clock, so a repair
    // taken in yesterday can't have changed tomorrow.
    r.StatusChangedAt = formatISO(std::min(changed, now));
    // Some stamps in another writing, which the dashboard compares as text.
    if (i % 9 == 4) r.StatusChangedAt = "2000-03-1" + std::to_string(i % 5) + "T10:00:00+01:00";
    // Copied after the override above, so a finished repair among i = 4, 13, 22 and 31 carries the
    // +01:00 writing in both stamps.
    if (r.Status == "COMPLETED" || r.Status == "PICKED_UP") r.CompletedAt = r.StatusChangedAt;
    // Roughly one in five has no price, which isn't the same as the price 0 that the second draw
    // can give. That draw happens only when a price is set, so the number of draws differs between
    // records.
    if (rng() % 5 != 0) r.Price = static_cast<std::int64_t>(rng() % 20) * 500;
    // Too large for 32 bits, and set even when the draw left the price missing; it is what lifts
    // the revenue total to 900000051000 further down.
    if (i == 17) r.Price = 900000000000;
    r.CustomerName = names[rng() % 6];
    r.CustomerPhone = phones[rng() % 5];
    r.DeviceModel = devices[rng() % 4];
    r.Issue = i % 3 ? "Ecran cassé" : "Batterie <faible>";
    if (i % 4 == 0) r.Issue2 = "Connecteur";
    if (i % 6 == 0) r.Notes = "Client pressé & exigeant";
    if (r.Status == "NOT_REPAIRED") r.NotRepairedReason = "Pièce introuvable";
    r.TechnicianName = technicians[rng() % 4];
    // Zero to two costs, added from the highest number down. The braces evaluate left to right, so
    // the kind is drawn before the amount on every compiler.
    for (unsigned c = rng() % 3; c > 0; --c)
      r.Costs.push_back({r.ID + "-c" + std::to_string(c), rng() % 2 ? "PART" : "OTHER", c == 1 ? "écran" : "",
                         static_cast<std::int64_t>(rng() % 10) * 300, r.CreatedAt});
    std::int64_t paid = 0;
    for (unsigned p = rng() % 3; p > 0; --p) {
      // Where i is a multiple of 5, payment 2 is a correction of -200 and takes no draw. As it is
      // added before payment 1, and payment 1 can be 0, the total may end up below zero.
      const std::int64_t amount = p == 2 && i % 5 == 0 ? -200 : static_cast<std::int64_t>(rng() % 8) * 250;
      const Seconds when = created + std::chrono::hours{static_cast<std::int64_t>(rng() % 200)};
      r.Payments.push_back({r.ID + "-p" + std::to_string(p), amount, "CASH", "", formatISO(std::min(when, now))});
      paid += amount;
    }
    // The stored total is the sum of the lines, and the status follows from it and the price, so
    // the three can't disagree.
    r.AmountPaid = paid;
    r.PaymentStatus = domain::paymentStatusOf(paid, r.Price);
    r.History.push_back({r.ID + "-h", "DEPOSITED", r.Status, "", r.StatusChangedAt});
    // ASSERT_TRUE returns from the function it stands in, which is why seedStore has to return
    // void.
    ASSERT_TRUE(domain::save(held, r)) << i;
  }
}

struct Pinned {
  std::size_t size;
  const char* sha256;
};

std::string digest(const std::string& text) { return crypto::toHex(crypto::sha256(text)); }

// On a difference the message gives the pin of what came, ready to paste
// once the new bytes are known to be right.
void expectPinned(const std::string& name, const std::string& got, const Pinned& want) {
  const std::string sha = digest(got);
  // The message carries the first 400 bytes of the answer, enough to see its shape without
  // printing tens of thousands. The cut counts bytes and may fall inside a UTF-8 character.
  EXPECT_TRUE(got.size() == want.size && sha == want.sha256)
      << name << ": got {" << got.size() << ", \"" << sha << "\"}\n" << got.substr(0, 400);
}

// GoogleTest builds a fresh fixture per test, so each one reads its own newly seeded store and a
// test can't shift the pins of another.
class ReadModelBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = testing::openStore(dir_.file("norvane.db"));
    ASSERT_TRUE(store_);
    seedStore(*store_, now_);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, so the store may still be null here.
    if (store_) store_->Close();
  }

  // Declared before store_ and so destroyed after it: the directory object outlives the fixture's
  // hold on the store that has its file there.
  testing::TempDir dir_;
  std::shared_ptr<store::Store> store_;
  const Seconds now_ = at("2000-03-15T14:30:00Z");
};

TEST_F(ReadModelBytes, Dashboard) {
  struct Case {
    const char *period, *from, *to;
    Seconds now;
    Pinned want;
  };
  const Seconds afternoon = now_, lateEvening = at("2000-03-15T23:30:00Z");  // already the 16th in the shop
  // Unknown names and unreadable dates take today's window and differ from it just by the echoed
  // key: "nonsense" is 3 letters longer than "today" and gives 3286 bytes against 3283, "custom"
  // with 30 February is 1 longer and gives 3284. The empty name becomes "today" itself, hence the
  // equal pin.
  const Case cases[] = {
      {"today", "", "", afternoon, {3283, "c90af976a8c45709e02331b49b5b218d439fb6aaab152c741b9323ac0a3b3aef"}},
      {"", "", "", afternoon, {3283, "c90af976a8c45709e02331b49b5b218d439fb6aaab152c741b9323ac0a3b3aef"}},
      {"yesterday", "", "", afternoon, {3264, "1d92254565eb1d208b64d9e95338857a6a79188111b5a7f3b5b17d46d6f34025"}},
      {"week", "", "", afternoon, {3291, "061c6124b0db7416d66cd66f620823ffa5449faa8f5b8ed0dbd5a634b0dcf072"}},
      {"last7", "", "", afternoon, {3286, "ea5ff031cc761cbbfdf587a8fe96738de882c2d67821cb5fbd4cca93b3fd51b0"}},
      {"last30", "", "", afternoon, {6446, "e96f927f9b8b8ae6cee6e29f2b2b6ff0c0b71015a634946a749d2de4b61fdb2b"}},
      {"month", "", "", afternoon, {4401, "505565ab98b3cb9ff14a96623bb1e9814f330177c33869269f5a7528b928f5c5"}},
      {"all", "", "", afternoon, {12371, "24b3c85736bed1e93c7b03a9f3e01b88bc112574eb36aa7dd5f44948e38d53b2"}},
      {"custom", "2000-02-01", "2000-02-29", afternoon, {6244, "9662b242ee9f4ef71c0b3286462578a4b34c792f8d1047e06aca27008af9b247"}},
      {"custom", "2000-03-10", "2000-03-01", afternoon, {3191, "9663dab5890d227fa91f2a2c0e7564a425fc3dc0f00c13fad942f3747bf8f555"}},
      {"custom", "2000-02-30", "2000-03-01", afternoon, {3284, "6dee8b4f66eeb95a2f2d77c429b5c14d6dea8e9b7811df387d97e66f2d95f9bc"}},
      {"nonsense", "", "", afternoon, {3286, "ce98ed49b9a71f13e64a003d75ca1599d04e96093c50630b6b1d03b561c66f72"}},
      {"today", "", "", lateEvening, {3260, "907498004fa0e70a6ec7970b481aac868437796068d716b161cd34be3a3b5ba4"}},
      {"week", "", "", lateEvening, {3290, "f2b2fcb123fb9653297f00573731ecd97d51e7436cdbccf7f34615be28db9509"}},
      {"last30", "", "", lateEvening, {6446, "df091b1aa7579622e014684da4a1d12734a82e4517bc61dfefe5a4662173f0cf"}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.period) + " " + c.from + " " + c.to + " @" + formatISO(c.now);
    // value() would throw on a refused period; the custom ranges here are far shorter than a year.
    expectPinned(name, Dashboard(*store_, c.period, c.from, c.to, c.now).value(), c.want);
  }
}

TEST_F(ReadModelBytes, List) {
  struct Case {
    ListQuery query;
    Pinned want;
  };
  // Starts from a default query and lets the row change it, so a row names just the fields it is
  // about.
  auto q = [](auto&& set) {
    ListQuery x;
    set(x);
    return x;
  };
  // The first two rows and the one with page 0 and size 0 share a pin: no period means "all", and
  // numbers below 1 become page 1 of 25. Size 1000 is cut to 500, which still shows all 40
  // repairs. With 6 to a page, page 7 starts at row 36 and holds the last 4.
  const Case cases[] = {
      {{}, {27077, "ad606cc9f425ca17ea3f115eea68cb3eafc94514e817bb7bda83ca4f716714f6"}},
      {q([](ListQuery& x) { x.period = "all"; }), {27077, "ad606cc9f425ca17ea3f115eea68cb3eafc94514e817bb7bda83ca4f716714f6"}},
      {q([](ListQuery& x) { x.period = "custom"; x.from = "2000-02-01"; x.to = "2000-02-29"; }), {10482, "c91bdea815626e609f6dbfccd4c2bb22ea9f877bbbda8c4cc867b40ae89c8a89"}},
      {q([](ListQuery& x) { x.period = "custom"; x.from = "1999-11-01"; x.to = "1999-12-31"; x.dir = "asc"; }), {13483, "68ac7ef8b7ed06f9c43ac23f96ec376a855cbf0d88cd3b30b6e3c68f611634f3"}},
      {q([](ListQuery& x) { x.filter = "workshop"; x.sort = "createdAt"; x.dir = "asc"; }), {27145, "cd1a0bc6a208d467887f8d2c85fdfee326bffa00f63ba890568781460c31d48a"}},
      {q([](ListQuery& x) { x.filter = "open"; }), {24300, "9e74095785cb96e5de8f34c4d8a12d9da10df4b5efef3b752abc3126ac5eda03"}},
      {q([](ListQuery& x) { x.filter = "waiting"; x.pageSize = 3; }), {3403, "f443e05d37fc09c7224a7339f7165753ebdb68a9e769b4247c5252baab4314f0"}},
      {q([](ListQuery& x) { x.filter = "repaired"; }), {4127, "cd0a4d57cfc71cdd5dba65e86d5967213c39c98bd3a2a27d37cada186aa46646"}},
      {q([](ListQuery& x) { x.filter = "open"; x.status = "NOT_REPAIRED"; }), {6910, "b678ea3874f54b87148e743ac576cd181eb0a859997c00d09c0cb0757fa74f22"}},
      {q([](ListQuery& x) { x.unpaidOnly = true; x.sort = "price"; }), {27868, "145696e2c56f09a7126569322550751e8e2d7a0ed47ad35d7c18e2eb4a9492d0"}},
      {q([](ListQuery& x) { x.technician = " karim "; }), {12724, "288d46c4ae5da7d805e35cd4ac28d0ab2c3aeb1b8fdeb157c6317b4414c4c8ba"}},
      {q([](ListQuery& x) { x.q = "sara & co"; }), {19665, "1eed023fdf59b089dddf1f7c9c6aba6effd973283d6c3c99aad70cd042a4aea9"}},
      {q([](ListQuery& x) { x.q = "0551 23"; }), {19838, "a1215a48dbdcba53a5ccc98c46b234ead4e351b6b68c00941a623d0fa5a2e952"}},
      {q([](ListQuery& x) { x.q = "محمد"; x.sort = "reference"; x.dir = "asc"; }), {4311, "c2ded82e84cf3ef9a7241b3f8b179b0fcb2f7bc1342ce1c30577158e0a591de0"}},
      {q([](ListQuery& x) { x.sort = "price"; x.dir = "asc"; x.pageSize = 10; }), {10958, "19c591bc5bc1666c7ad9ae03d397de03406b844e1628d72c6dce83c34c07c0fd"}},
      {q([](ListQuery& x) { x.sort = "price"; x.pageSize = 10; }), {11279, "574121275be5b464c6e24de208cb2a033d94ae98505b89cff353d54759d5fa5d"}},
      {q([](ListQuery& x) { x.sort = "margin"; x.pageSize = 10; }), {11010, "553bb732588ca47ea8223366cc43a16c38b003da86fa2ad4b544deb0c68ddc49"}},
      {q([](ListQuery& x) { x.sort = "margin"; x.dir = "asc"; x.pageSize = 10; }), {11176, "e69a81a4e8909b3479cc67c197a39512d8cfccc410ca50b278d91be342983af5"}},
      {q([](ListQuery& x) { x.sort = "status"; x.pageSize = 8; x.page = 2; }), {9111, "3d5e4c3d74dc7c756856dfcfffa5a743e435974aeb0b59b0c96dadd0719538e6"}},
      {q([](ListQuery& x) { x.sort = "reference"; x.dir = "asc"; x.pageSize = 7; x.page = 3; }), {7748, "676449cdbe416a02f93aa2debcddfae08b8586919e88fc56aeff066b72d2ec9f"}},
      {q([](ListQuery& x) { x.sort = "deviceModel"; x.pageSize = 6; }), {6423, "a694993fc0323aeed1ed5166d792017c6c92f55cfd6ac8b3d25bf028add91681"}},
      {q([](ListQuery& x) { x.sort = "createdAt"; x.dir = "asc"; x.pageSize = 6; x.page = 2; }), {6596, "1b0ee82394e4da88202ee0f33709a17c2bf3302228f3f48b4cd3b129ba3c0ea8"}},
      {q([](ListQuery& x) { x.page = 0; x.pageSize = 0; }), {27077, "ad606cc9f425ca17ea3f115eea68cb3eafc94514e817bb7bda83ca4f716714f6"}},
      {q([](ListQuery& x) { x.page = -4; x.pageSize = 1000; }), {43743, "4dd55e825483665a7b957ee817fa6804dcdebc27f08d02d05d11ba8484fed41d"}},
      {q([](ListQuery& x) { x.page = 7; x.pageSize = 6; }), {4568, "a951197f736c5f07396b6d9b5fc98ac23b71d12f9ca23cdf6444e1af4e917aff"}},
      {q([](ListQuery& x) { x.page = INT64_MAX; x.pageSize = 500; }), {183, "7cc0530b775ed94cacb55b7c17e80c7fb3a44ecb84fc5e41f9ed3d9b6345335d"}},
  };
  int i = 0;
  for (const Case& c : cases) expectPinned("list case " + std::to_string(i++), json::dump(List(*store_, c.query)), c.want);
}

TEST_F(ReadModelBytes, Customers) {
  struct Case {
    const char* q;
    std::int64_t page, size;
    Pinned want;
  };
  // Unlike the list, the directory puts no upper bound on the size: 1000000000000000000 is
  // answered as given. Page 3 of that size starts past the last customer, and INT64_MAX times
  // itself wouldn't fit 64 bits, yet both give an empty page.
  const Case cases[] = {
      {"", 1, 25, {643, "64b5fccac79b28e11aa03c606739a26a5cb12787059ea2afe0da77675f5d0003"}},
      {"", 2, 3, {314, "801ede95477401e8c1467ef1d425a5c845ab0714ca6dae4cfd10a625aaa67d53"}},
      {"", 0, 0, {643, "64b5fccac79b28e11aa03c606739a26a5cb12787059ea2afe0da77675f5d0003"}},
      {"", 3, 1000000000000000000, {62, "d47563229fa684e28560d5231fd3986ccd98144e48addb965a01554b225a923b"}},
      {"", INT64_MAX, INT64_MAX, {80, "89c307ff2fe41b15e979c31937cd7108cfd103098fe000e3c39fe3dab0f2801b"}},
      {"sara", 1, 25, {494, "7b779400ebeaa445f21d9f5e402fa5d45d6e72ea138ded29141bf1adc5fae4a4"}},
      {" 0551 ", 1, 25, {134, "75592cf82a4218f5b778a297e374993aaef3536be2acca06f05dd36db7899201"}},
      {"محمد", 1, 2, {44, "5bedadc2f9c56efffd89a84686d4512ae95dabd4478cc49b0242f533abaa910e"}},
      {"ELODIE", 1, 2, {115, "40cd169f45deaf00850eea1fdaed9d945af8e0a713cf0d1b82815b57b7995071"}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("customers '") + c.q + "' " + std::to_string(c.page) + "/" + std::to_string(c.size);
    expectPinned(name, json::dump(customerPage(Customers(*store_, c.q), c.page, c.size)), c.want);
  }
}

// A few short answers in full: what the pins above stand for, down to the
// order of members, the escaping and the summary of a page past the end.
TEST_F(ReadModelBytes, ShortAnswersInFull) {
  ListQuery past;
  past.page = INT64_MAX;
  past.pageSize = 500;
  // The page is empty but total and summary still cover all 40 repairs. Margin is revenue less
  // 24300 while costs are 64500: the costs of repairs that have no margin yet count in the one and
  // not in the other.
  EXPECT_EQ(json::dump(List(*store_, past)), R"({"items":[],"total":40,"page":9223372036854775807,"pageSize":500,"summary":{"count":40,"revenue":900000051000,"collected":25750,"costs":64500,"partsCost":34200,"margin":900000026700}})");
  EXPECT_EQ(json::dump(customerPage(Customers(*store_, "ELODIE"), 1, 2)),
            R"({"items":[{"name":"élodie","phone":"","repairs":2,"last":"2000-03-14T22:18:20Z"}],"page":1,"pageSize":2,"total":1})");
  // Total 2 beside one item: the total counts matching customers, not the rows of the page.
  EXPECT_EQ(json::dump(customerPage(Customers(*store_, "<sara"), 1, 1)),
            R"({"items":[{"name":"\u003cSara \u0026 Co\u003e","phone":"0660000001","repairs":7,"last":"2000-03-04T07:11:28Z"}],"page":1,"pageSize":1,"total":2})");
}

}  // namespace
}  // namespace norvane::views
