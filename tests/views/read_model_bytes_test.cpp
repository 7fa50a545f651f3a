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
#include "store/repair_record.h"
#include "store/repairs.h"
#include "store/store.h"
#include "store/times.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "views/customers.h"
#include "views/dashboard.h"
#include "views/repair_list.h"

namespace norvane::views {
namespace {

using store::Repair;

Seconds at(const char* iso) { return *store::parseISO(iso); }

// About forty repairs from November 1999 to the clock's day, in every
// status, with names and notes that need escaping, shared phones, prices
// missing or not, costs of both kinds and payments (some corrections).
// rng() % n rather than a distribution: the sequence is the same with every
// standard library.
void seedStore(store::Store& st, Seconds now) {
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
    r.Reference = "R-" + std::to_string(1000 + (i * 7) % 40);
    r.Status = statuses[rng() % 7];
    const Seconds created = now - std::chrono::seconds{static_cast<std::int64_t>(rng() % (120 * 86400))};
    r.CreatedAt = store::formatISO(created);
    const Seconds changed = created + std::chrono::seconds{static_cast<std::int64_t>(rng() % (3 * 86400))};
    r.StatusChangedAt = store::formatISO(std::min(changed, now));
    // Some stamps in another writing, which the dashboard compares as text.
    if (i % 9 == 4) r.StatusChangedAt = "2000-03-1" + std::to_string(i % 5) + "T10:00:00+01:00";
    if (r.Status == "COMPLETED" || r.Status == "PICKED_UP") r.CompletedAt = r.StatusChangedAt;
    if (rng() % 5 != 0) r.Price = static_cast<std::int64_t>(rng() % 20) * 500;
    if (i == 17) r.Price = 900000000000;
    r.CustomerName = names[rng() % 6];
    r.CustomerPhone = phones[rng() % 5];
    r.DeviceModel = devices[rng() % 4];
    r.Issue = i % 3 ? "Ecran cassé" : "Batterie <faible>";
    if (i % 4 == 0) r.Issue2 = "Connecteur";
    if (i % 6 == 0) r.Notes = "Client pressé & exigeant";
    if (r.Status == "NOT_REPAIRED") r.NotRepairedReason = "Pièce introuvable";
    r.TechnicianName = technicians[rng() % 4];
    for (unsigned c = rng() % 3; c > 0; --c)
      r.Costs.push_back({r.ID + "-c" + std::to_string(c), rng() % 2 ? "PART" : "OTHER", c == 1 ? "écran" : "",
                         static_cast<std::int64_t>(rng() % 10) * 300, r.CreatedAt});
    std::int64_t paid = 0;
    for (unsigned p = rng() % 3; p > 0; --p) {
      const std::int64_t amount = p == 2 && i % 5 == 0 ? -200 : static_cast<std::int64_t>(rng() % 8) * 250;
      const Seconds when = created + std::chrono::hours{static_cast<std::int64_t>(rng() % 200)};
      r.Payments.push_back({r.ID + "-p" + std::to_string(p), amount, "CASH", "", store::formatISO(std::min(when, now))});
      paid += amount;
    }
    r.AmountPaid = paid;
    r.PaymentStatus = store::paymentStatusOf(paid, r.Price);
    r.History.push_back({r.ID + "-h", "DEPOSITED", r.Status, "", r.StatusChangedAt});
    ASSERT_TRUE(store::save(held, r)) << i;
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
  EXPECT_TRUE(got.size() == want.size && sha == want.sha256)
      << name << ": got {" << got.size() << ", \"" << sha << "\"}\n" << got.substr(0, 400);
}

class ReadModelBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::OpenStore(dir_.file("norvane.db"), testing::kTestKey);
    ASSERT_TRUE(opened) << opened.error().text;
    store_ = *opened;
    seedStore(*store_, now_);
  }
  void TearDown() override {
    if (store_) store_->Close();
  }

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
  const Case cases[] = {
      {"today", "", "", afternoon, {3040, "6a26a4956b46498b49cd4c572001194eb95f0e5e80b847218bfa675f53a133d3"}},
      {"", "", "", afternoon, {3040, "6a26a4956b46498b49cd4c572001194eb95f0e5e80b847218bfa675f53a133d3"}},
      {"yesterday", "", "", afternoon, {3021, "414619b4517988c5e955ced376c09dc9623f930be12778ad8c0cf05b8cb071de"}},
      {"week", "", "", afternoon, {3048, "618681b04ba306511dacce5bf0db1c2d911f4b6a1d175cee2884b4db6577c3a0"}},
      {"last7", "", "", afternoon, {3043, "6c5fc10fdf4a0e2df2640efd33e0661b53446a1fdd5b3f98021a151559a7c9b3"}},
      {"last30", "", "", afternoon, {6203, "80246481a3d8d9958fa563570191fc721f040d9458993ce6a88e3055cb7231f8"}},
      {"month", "", "", afternoon, {4158, "431b5cc7aa888f28fb2293baa7ca3b5e5eac94c691f42e23439ce8eb087242c4"}},
      {"all", "", "", afternoon, {12128, "b0f4a39ca1ce0664d85b8310f22f3a7595d316718faacd3cd97d65e07369f55b"}},
      {"custom", "2000-02-01", "2000-02-29", afternoon, {6001, "f03e2e06d609ead9cac33775865733e790c8a1e03692db694e96f7dcb914ce53"}},
      {"custom", "2000-03-10", "2000-03-01", afternoon, {2948, "8627f9297049bf5c4eb1d87aa1efacd304e344b3b60a21f1d90cf03e0f05f8ed"}},
      {"custom", "2000-02-30", "2000-03-01", afternoon, {3041, "a3437a1eaa83158e48b46a9144b810f9b2943e249684d96847feb0463e8b0cc4"}},
      {"nonsense", "", "", afternoon, {3043, "fd606e66f2e17cb5d8237d5594eeae8909d594a07eddcc0998a66b65d051104e"}},
      {"today", "", "", lateEvening, {3017, "8b75738ac8de8a0db7c0830421d42e50e09c13a7bd969f943ce71f9c17bb7991"}},
      {"week", "", "", lateEvening, {3047, "d3e834c6b42fef609b92232eaaceca654892fd4981b6070aa2db740eea408c32"}},
      {"last30", "", "", lateEvening, {6203, "822e2986605ffe343261870e7d18c2152e4894d4dc463f0ad76c861e045d81a7"}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.period) + " " + c.from + " " + c.to + " @" + store::formatISO(c.now);
    expectPinned(name, Dashboard(*store_, c.period, c.from, c.to, c.now), c.want);
  }
}

TEST_F(ReadModelBytes, List) {
  struct Case {
    ListQuery query;
    Pinned want;
  };
  auto q = [](auto&& set) {
    ListQuery x;
    set(x);
    return x;
  };
  const Case cases[] = {
      {{}, {26027, "2a9da29a710d543785255077f64b13b1bd632764a1a4c113a852783feb4d1902"}},
      {q([](ListQuery& x) { x.period = "all"; }), {26027, "2a9da29a710d543785255077f64b13b1bd632764a1a4c113a852783feb4d1902"}},
      {q([](ListQuery& x) { x.period = "custom"; x.from = "2000-02-01"; x.to = "2000-02-29"; }), {10062, "21a38723b9726948dcd5a923013df83c060d4264c98c6b03892df50c0c965d1d"}},
      {q([](ListQuery& x) { x.period = "custom"; x.from = "1999-11-01"; x.to = "1999-12-31"; x.dir = "asc"; }), {12979, "8335234ec897476460f329b46d5a1262785d11fcd5dd46f2c65732d1245c5949"}},
      {q([](ListQuery& x) { x.filter = "workshop"; x.sort = "createdAt"; x.dir = "asc"; }), {26095, "dfbfae4c6246a60a9e7e7d5d807f062621a325b726f6202d2d8d3a8c2cfb693a"}},
      {q([](ListQuery& x) { x.filter = "open"; }), {23376, "d768e2ec858fe2cc4ea2d202243fd4785ce3ac509cda464995e257b8bf160681"}},
      {q([](ListQuery& x) { x.filter = "waiting"; x.pageSize = 3; }), {3277, "92b2f5c43548ac1b39d44394eface6424a6792b0d5fc03f79d0b99913b3e075f"}},
      {q([](ListQuery& x) { x.filter = "repaired"; }), {3959, "765ce2812e3e4ed80a187cca0486ff54ba04148988db90112c364d201254558b"}},
      {q([](ListQuery& x) { x.filter = "open"; x.status = "NOT_REPAIRED"; }), {6658, "223e70468309914c90ce87efc452654f7c31a598f71cedec5232b11ba03be043"}},
      {q([](ListQuery& x) { x.unpaidOnly = true; x.sort = "price"; }), {26818, "d256758f6fc0da94198372ee6d1b49c259c393b994227919fdac32b9bfb128ec"}},
      {q([](ListQuery& x) { x.technician = " karim "; }), {12220, "bfebfc2c28f82edb30d8351eb4f2ffd125d3434a0c274b7e088eb23c33b2339b"}},
      {q([](ListQuery& x) { x.q = "sara & co"; }), {18909, "e413a467a760598e696320f4350b30a4a8ec320298820cf82408485b0c39da4c"}},
      {q([](ListQuery& x) { x.q = "0551 23"; }), {19082, "bb4dd64ac9c91d36aae24ffbea53519ec26c0dd944ff5d09339b07f31ba2064c"}},
      {q([](ListQuery& x) { x.q = "محمد"; x.sort = "reference"; x.dir = "asc"; }), {4143, "5029f2150144b26e61e9516c6f0214860cff062cff4c7dfb27404e55f72d00e7"}},
      {q([](ListQuery& x) { x.sort = "price"; x.dir = "asc"; x.pageSize = 10; }), {10538, "971b13ef225553f0180222b93b1520e683c65b209ebcc742fa8d74b85e8ec231"}},
      {q([](ListQuery& x) { x.sort = "price"; x.pageSize = 10; }), {10859, "ef411792a4e9087c65b4bd3bf83e78b29a4fee9709df624e6f5b1adc006f0d8b"}},
      {q([](ListQuery& x) { x.sort = "margin"; x.pageSize = 10; }), {10590, "ee841d290759789e9ba0f5d07dffe9f9df0a90bd18e6b6971b4aca020c11b0e2"}},
      {q([](ListQuery& x) { x.sort = "margin"; x.dir = "asc"; x.pageSize = 10; }), {10756, "68ec80006be02f0fd457c1cdfaefc793facfa44a566017520411f0a5eae85d0e"}},
      {q([](ListQuery& x) { x.sort = "status"; x.pageSize = 8; x.page = 2; }), {8775, "fcbb97dc8d4669e902b42b989f2ccf21e6f52059e8b7f073c156dd98cef895eb"}},
      {q([](ListQuery& x) { x.sort = "reference"; x.dir = "asc"; x.pageSize = 7; x.page = 3; }), {7454, "86616756c2ef75310d35a21df7062465fa6b7c6707f948ffa08e2a5bb4f1593c"}},
      {q([](ListQuery& x) { x.sort = "deviceModel"; x.pageSize = 6; }), {6171, "b6714d998d4b863508dbbe5cea1c553c3a9ab4d983957c1b3fa8ade325182132"}},
      {q([](ListQuery& x) { x.sort = "createdAt"; x.dir = "asc"; x.pageSize = 6; x.page = 2; }), {6344, "de57d6544375ea95730127230df33d7b303cf687b0c92f7b5ebb0751016d6c45"}},
      {q([](ListQuery& x) { x.page = 0; x.pageSize = 0; }), {26027, "2a9da29a710d543785255077f64b13b1bd632764a1a4c113a852783feb4d1902"}},
      {q([](ListQuery& x) { x.page = -4; x.pageSize = 1000; }), {42063, "7bfaee846bfccb06861a6607ed861f071a710c266f82704134f43e1163547b17"}},
      {q([](ListQuery& x) { x.page = 7; x.pageSize = 6; }), {4400, "04663560bbb4554e58156d82f5e4a4f528f6baeede99294aae7eb192395ff2c9"}},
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
  EXPECT_EQ(json::dump(List(*store_, past)), R"({"items":[],"total":40,"page":9223372036854775807,"pageSize":500,"summary":{"count":40,"revenue":900000051000,"collected":25750,"costs":64500,"partsCost":34200,"margin":900000026700}})");
  EXPECT_EQ(json::dump(customerPage(Customers(*store_, "ELODIE"), 1, 2)),
            R"({"items":[{"name":"élodie","phone":"","repairs":2,"last":"2000-03-14T22:18:20Z"}],"page":1,"pageSize":2,"total":1})");
  EXPECT_EQ(json::dump(customerPage(Customers(*store_, "<sara"), 1, 1)),
            R"({"items":[{"name":"\u003cSara \u0026 Co\u003e","phone":"0660000001","repairs":7,"last":"2000-03-04T07:11:28Z"}],"page":1,"pageSize":1,"total":2})");
}

}  // namespace
}  // namespace norvane::views
