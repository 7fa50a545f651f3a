// The list, the customer directory and the dashboard over real HTTP, on
// repairs seeded straight into the store (any dates) or taken in through
// the API.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string_view>

#include "support/repair_calls.h"
#include "server/read_routes.h"
#include "domain/repairs.h"
#include "views/dashboard.h"
#include "views/live_repairs.h"

namespace norvane::views {
namespace {

using apitest::LiveServer;
using Json = nlohmann::json;
using domain::Repair;

// A repair with just the parts a test cares about; the defaults make an unpaid, unpriced deposit.
// paid and payments are separate: seed doesn't add the lines up, so a test that sets payments sets
// paid to match.
struct Seed {
  std::string ref, status = "DEPOSITED", created = "2026-12-01T10:00:00Z";
  std::optional<std::int64_t> price;
  std::int64_t paid = 0;
  std::string name, phone, device = "Galaxy A52", issue = "Ecran", technician;
  std::vector<domain::Cost> costs;
  std::string completed, changed;
  std::vector<domain::Payment> payments;
};

std::string seed(LiveServer& s, const Seed& in) {
  Repair r;
  r.ID = domain::newID().value();
  r.Reference = in.ref;
  r.Status = in.status;
  r.CreatedAt = in.created;
  r.StatusChangedAt = in.changed.empty() ? in.created : in.changed;
  r.CompletedAt = in.completed;
  r.Price = in.price;
  r.AmountPaid = in.paid;
  r.PaymentStatus = domain::paymentStatusOf(in.paid, in.price);
  r.CustomerName = in.name;
  r.CustomerPhone = in.phone;
  r.DeviceModel = in.device;
  r.Issue = in.issue;
  r.TechnicianName = in.technician;
  r.Costs = in.costs;
  r.Payments = in.payments;
  store::Store::Held held = s.store().lock();
  EXPECT_TRUE(domain::save(held, r));
  return r.ID;
}

// Keeps the order of the answer, so comparing the result checks sorting as well as filtering.
std::vector<std::string> refs(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list["items"]) out.push_back(item["reference"]);
  return out;
}

// A status other than 200 marks the test failed but doesn't stop it; the body is still parsed and
// returned.
Json get(const LiveServer& s, const std::string& path) {
  auto r = s.call("GET", path);
  EXPECT_EQ(r.status, 200) << r;
  return r.json();
}

TEST(RepairList, FiltersAndGroups) {
  LiveServer s;
  const char* statuses[] = {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED"};
  int i = 0;
  for (const char* st : statuses) {
    Seed x;
    x.ref = std::string("R-") + st;
    x.status = st;
    // One day apart in the order of the array, so newest first is the array backwards:
    // NOT_REPAIRED on the 7th leads and DEPOSITED on the 1st comes last.
    x.created = "2026-12-0" + std::to_string(1 + i++) + "T10:00:00Z";
    seed(s, x);
  }
  struct Case {
    std::string query;
    std::vector<std::string> want;
  };
  // "workshop" is the open states plus COMPLETED, and a status given beside a filter replaces it:
  // open with PICKED_UP finds the picked-up one. Filter names are case-sensitive, and an unknown
  // one such as "Open" filters nothing, so that row gives the two newest of all seven.
  const Case cases[] = {
      {"filter=workshop&sort=createdAt&dir=asc",
       {"R-DEPOSITED", "R-QUEUED", "R-IN_PROGRESS", "R-WAITING_PART", "R-COMPLETED"}},
      {"filter=open&dir=asc", {"R-DEPOSITED", "R-QUEUED", "R-IN_PROGRESS", "R-WAITING_PART"}},
      {"filter=waiting&dir=asc", {"R-QUEUED", "R-WAITING_PART"}},
      {"filter=open&status=PICKED_UP", {"R-PICKED_UP"}},
      {"filter=Open&pageSize=2", {"R-NOT_REPAIRED", "R-PICKED_UP"}},
      {"filter=nonsense&pageSize=1", {"R-NOT_REPAIRED"}},
      {"status=NOT_REPAIRED", {"R-NOT_REPAIRED"}},
      {"sort=reference&dir=asc&pageSize=3", {"R-COMPLETED", "R-DEPOSITED", "R-IN_PROGRESS"}},
  };
  for (const Case& c : cases) EXPECT_EQ(refs(get(s, "/api/repairs?" + c.query)), c.want) << c.query;
  Json all = get(s, "/api/repairs");
  EXPECT_EQ(all["total"], 7);
  EXPECT_EQ(all["page"], 1);
  EXPECT_EQ(all["pageSize"], 25);
  EXPECT_EQ(refs(all).front(), "R-NOT_REPAIRED") << "newest first";
}

TEST(RepairList, DatesPaymentTechnicianAndSearch) {
  LiveServer s;
  const std::string now = nowISO();
  Seed old;
  old.ref = "R-OLD";
  old.created = "1998-05-01T10:00:00Z";
  seed(s, old);
  Seed paid;
  paid.ref = "R-PAID";
  paid.created = now;
  paid.price = 100;
  paid.paid = 100;
  paid.technician = "Karim";
  paid.name = "Amine Benali";
  paid.phone = "0551234567";
  seed(s, paid);
  Seed part;
  part.ref = "R-PART";
  part.created = now;
  part.price = 100;
  part.paid = 50;
  part.technician = "yacine";
  part.device = "iPhone 12";
  part.issue = "Batterie";
  seed(s, part);
  Seed none;
  none.ref = "R-NONE";
  none.created = now;
  seed(s, none);

  struct Case {
    std::string query;
    std::vector<std::string> want;
  };
  // An unreadable custom date falls back to today, which drops R-OLD. A repair without a price
  // counts as unpaid. A technician made of blanks isn't the same as none given: it selects the
  // repairs that have no technician. In q, the words may come from different fields, +213 551
  // matches a phone stored as 0551, and "55" finds nothing although that phone contains it.
  const Case cases[] = {
      {"period=all&sort=reference&dir=asc", {"R-NONE", "R-OLD", "R-PAID", "R-PART"}},
      {"period=today&sort=reference&dir=asc", {"R-NONE", "R-PAID", "R-PART"}},
      {"period=custom&from=bad&to=2000-01-01&sort=reference&dir=asc", {"R-NONE", "R-PAID", "R-PART"}},
      {"period=custom&from=1998-05-01&to=1998-05-01", {"R-OLD"}},
      {"unpaidOnly=true&sort=reference&dir=asc", {"R-NONE", "R-OLD", "R-PART"}},
      {"unpaidOnly=TRUE&pageSize=1", {"R-NONE"}},
      {"unpaidOnly=1&sort=reference&dir=asc&pageSize=2", {"R-NONE", "R-OLD"}},
      {"technician=%20%20YACINE%20", {"R-PART"}},
      {"technician=%20%20&sort=reference", {"R-OLD", "R-NONE"}},
      {"q=a52%20ecran%20amine", {"R-PAID"}},
      {"q=%20IPHONE%2012%20batt%20", {"R-PART"}},
      {"q=0551%2023", {"R-PAID"}},
      {"q=%2B213%20551%2023%2045%2067", {"R-PAID"}},
      {"q=55&sort=reference", {}},
      {"q=r-pa&sort=reference&dir=asc", {"R-PAID", "R-PART"}},
  };
  for (const Case& c : cases) EXPECT_EQ(refs(get(s, "/api/repairs?" + c.query)), c.want) << c.query;
}

TEST(RepairList, SortSentinelsPagingAndSummary) {
  LiveServer s;
  Seed a;
  a.ref = "A";
  a.price = 0;
  a.status = "COMPLETED";
  a.created = "2026-12-01T10:00:00Z";
  Seed b;
  b.ref = "B";
  b.created = "2026-12-02T10:00:00Z";  // no price, no margin
  Seed c;
  c.ref = "C";
  c.price = 8000;
  c.status = "COMPLETED";
  c.costs = {{"c1", "PART", "écran", 3000, "t"}};
  c.created = "2026-12-03T10:00:00Z";
  Seed d;
  d.ref = "D";
  d.status = "NOT_REPAIRED";
  d.costs = {{"c2", "OTHER", "", 500, "t"}};
  d.created = "2026-12-04T10:00:00Z";
  // E has a cost but no price and isn't finished, so its 700 goes into costs without giving a
  // margin.
  Seed e;
  e.ref = "E";
  e.status = "IN_PROGRESS";
  e.costs = {{"c3", "PART", "", 700, "t"}};
  e.created = "2026-12-05T10:00:00Z";
  for (const Seed* x : {&a, &b, &c, &d, &e}) seed(s, *x);

  EXPECT_EQ(refs(get(s, "/api/repairs?sort=price&dir=asc")), (std::vector<std::string>{"E", "D", "B", "A", "C"}))
      << "no price counts as -1, ties keep newest first";
  // C makes 8000 - 3000 = 5000, A 0 and D 0 - 500 = -500; E and B have no margin and rank below
  // even a loss.
  EXPECT_EQ(refs(get(s, "/api/repairs?sort=margin")), (std::vector<std::string>{"C", "A", "D", "E", "B"}))
      << "no margin last";
  // Not the mirror image of the descending order: E still stands ahead of B, since ties keep
  // newest first in both directions.
  EXPECT_EQ(refs(get(s, "/api/repairs?sort=margin&dir=asc")), (std::vector<std::string>{"E", "B", "D", "A", "C"}));

  Json v = get(s, "/api/repairs?filter=all");
  // Costs are 3000 + 500 + 700, parts 3000 + 700. The margin is 5000 + 0 - 500 = 4500, without E's
  // 700.
  EXPECT_EQ(v["summary"], (Json{{"count", 5}, {"revenue", 8000}, {"collected", 0}, {"costs", 4200},
                                {"partsCost", 3700}, {"margin", 4500}}));
  std::vector<std::string> keys;
  for (auto it = v["summary"].begin(); it != v["summary"].end(); ++it) keys.push_back(it.key());
  EXPECT_NE(keys, std::vector<std::string>{}) << "";

  struct Case {
    std::string query;
    std::int64_t page, size;
    std::size_t items;
  };
  // Text that isn't a number, or has too many digits for 64 bits, falls back to the default just
  // as a value below 1 does. A size over 500 is cut, but a page past the end keeps its number and
  // comes back empty.
  const Case cases[] = {
      {"page=0&pageSize=2", 1, 2, 2},  {"page=-3", 1, 25, 5},          {"pageSize=0", 1, 25, 5},
      {"pageSize=1000", 1, 500, 5},    {"page=3&pageSize=2", 3, 2, 1}, {"page=4&pageSize=2", 4, 2, 0},
      {"page=9223372036854775807&pageSize=500", 9223372036854775807LL, 500, 0},
      {"page=x&pageSize=y", 1, 25, 5}, {"page=99999999999999999999", 1, 25, 5},
  };
  for (const Case& c : cases) {
    Json r = get(s, "/api/repairs?" + c.query);
    EXPECT_EQ(r["page"], c.page) << c.query;
    EXPECT_EQ(r["pageSize"], c.size) << c.query;
    EXPECT_EQ(r["items"].size(), c.items) << c.query;
    EXPECT_EQ(r["total"], 5) << c.query;
    EXPECT_EQ(r["summary"]["count"], 5) << c.query;
  }
}

TEST(RepairList, EqualCreationTimesKeepTheStoredOrderBothWays) {
  LiveServer s;
  for (const char* ref : {"A", "B"}) {
    Seed x;
    x.ref = ref;
    x.created = "2026-12-02T10:00:00Z";
    seed(s, x);
  }
  Seed older;
  older.ref = "C";
  older.created = "2026-12-01T10:00:00Z";
  seed(s, older);
  // Newest first; among equal times the one stored later first, in both
  // directions (a stable sort keeps the order of the live repairs).
  EXPECT_EQ(refs(get(s, "/api/repairs")), (std::vector<std::string>{"B", "A", "C"}));
  // Reversing the descending list would give C, A, B; sorting anew keeps B ahead of A.
  EXPECT_EQ(refs(get(s, "/api/repairs?sort=createdAt&dir=asc")), (std::vector<std::string>{"C", "B", "A"}));
}

// Every byte but letters and digits percent-encoded, so the query reaches
// the server as typed.
std::string encoded(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned char, since the bytes of é or of Arabic letters would be negative in a signed char,
  // which isalnum doesn't accept and the shift below would turn into a negative index.
  for (unsigned char c : text) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// One folding on both sides: what was stored with accents, capitals or
// Arabic marks is found without them, and the other way round.
TEST(Search, IgnoresCaseAccentsAndArabicMarksInListAndCustomers) {
  LiveServer s;
  struct Stored {
    const char *ref, *name, *phone, *issue;
  };
  const Stored stored[] = {
      {"R-FR", "Élodie Benaïssa", "0551234567", "Écran cassé"},
      {"R-PLAIN", "Elodie", "", "ecran"},
      {"R-OE", "FRANÇOIS", "0770000000", "Cœur de carte"},
      {"R-AR1", "محمد بن علي", "0660000001", "الشاشة"},
      {"R-AR2", "فَاطِمَة الزَّهْرَاء", "0660000002", "بَطَّارِيَّة"},
  };
  int day = 1;
  for (const Stored& x : stored) {
    Seed in;
    in.ref = x.ref;
    in.name = x.name;
    in.phone = x.phone;
    in.issue = x.issue;
    in.created = "2026-12-0" + std::to_string(day++) + "T10:00:00Z";
    seed(s, in);
  }

  // repairs lists references in ascending order; customers is a count, and it is 0 for words that
  // occur in the issue alone, as the directory is searched by name and phone.
  struct Case {
    std::string q;
    std::vector<std::string> repairs;
    std::size_t customers;
  };
  // The first four rows are one word in four writings, the fourth with e and a separate combining
  // accent. The œ of Cœur is found as oe, Arabic vowel marks and the stretching stroke are
  // ignored, and +213 660 00 00 02 finds the phone stored as 0660000002.
  const Case cases[] = {
      {"ecran", {"R-FR", "R-PLAIN"}, 0},
      {"écran", {"R-FR", "R-PLAIN"}, 0},
      {"ÉCRAN", {"R-FR", "R-PLAIN"}, 0},
      {"e\u0301cran", {"R-FR", "R-PLAIN"}, 0},
      {"casse", {"R-FR"}, 0},
      {"elodie", {"R-FR", "R-PLAIN"}, 2},
      {"ÉLODIE", {"R-FR", "R-PLAIN"}, 2},
      {"benaissa", {"R-FR"}, 1},
      {"Benaïssa", {"R-FR"}, 1},
      {"francois", {"R-OE"}, 1},
      {"François", {"R-OE"}, 1},
      {"coeur", {"R-OE"}, 0},
      {"CŒUR", {"R-OE"}, 0},
      {"محمد", {"R-AR1"}, 1},
      {"مُحَمَّد", {"R-AR1"}, 1},
      {"مـحـمـد", {"R-AR1"}, 1},
      {"فاطمة", {"R-AR2"}, 1},
      {"فَاطِمَة", {"R-AR2"}, 1},
      {"الزهراء", {"R-AR2"}, 1},
      {"بطارية", {"R-AR2"}, 0},
      {"0551 23 45 67", {"R-FR"}, 1},
      {"+213 660 00 00 02", {"R-AR2"}, 1},
      {"ecrans", {}, 0},
      {"علي الشاشة", {}, 0},  // the words keep their order in the record
  };
  for (const Case& c : cases) {
    const std::string q = encoded(c.q);
    EXPECT_EQ(refs(get(s, "/api/repairs?sort=reference&dir=asc&q=" + q)), c.repairs) << c.q;
    EXPECT_EQ(get(s, "/api/store/customers?q=" + q)["total"], c.customers) << c.q;
  }
  // The answer shows the record as stored, not its folded form.
  EXPECT_EQ(get(s, "/api/repairs?q=coeur")["items"][0]["issue"], "Cœur de carte");
  EXPECT_EQ(get(s, "/api/store/customers?q=francois")["items"][0]["name"], "FRANÇOIS");
}

TEST(Customers, GroupingSearchAndPaging) {
  LiveServer s;
  auto make = [&](const std::string& name, const std::string& phone, const std::string& created) {
    Seed x;
  x.ref = "R";
    x.name = name;
    x.phone = phone;
    x.created = created;
    return seed(s, x);
  };
  // Repairs with a phone are grouped by it whatever the name; those without are grouped by name,
  // ignoring case. The nine calls thus leave four customers: the phone of Amine, the name Sara
  // without a phone, the phone of the other Sara, and Omar's. The row with neither gives no
  // customer, and the deleted one goes.
  make("Amine", "0551234567", "2026-12-01T10:00:00Z");
  make("Amine B.", "0551234567", "2026-12-03T10:00:00Z");
  make("Sara", "", "2026-12-02T10:00:00Z");
  make("SARA", "", "2026-12-04T10:00:00Z");
  make("Sara", "0770000000", "2026-11-01T10:00:00Z");
  make("", "", "2026-12-05T10:00:00Z");
  make("Omar", "0660000001", "2026-10-01T10:00:00Z");
  make("", "0660000001", "2026-10-02T10:00:00Z");
  const std::string gone = make("Deleted", "0990000000", "2026-12-06T10:00:00Z");
  ASSERT_EQ(s.call("DELETE", "/api/repairs/" + gone).status, 200);

  Json page = get(s, "/api/store/customers");
  EXPECT_EQ(page["total"], 4) << "one phone, one name (any case), one more phone, and no nameless row";
  EXPECT_EQ(page["page"], 1);
  EXPECT_EQ(page["pageSize"], 25);
  // Order follows the latest repair of each customer: 4 December, 3 December, 1 November, 2
  // October. Name and date come from that latest repair, which is why the group of Sara and SARA
  // appears in capitals.
  EXPECT_EQ(page["items"][0], (Json{{"name", "SARA"}, {"phone", ""}, {"repairs", 2}, {"last", "2026-12-04T10:00:00Z"}}));
  EXPECT_EQ(page["items"][1]["name"], "Amine B.");
  EXPECT_EQ(page["items"][1]["repairs"], 2);
  EXPECT_EQ(page["items"][2]["phone"], "0770000000") << "same name as another, but a phone of its own";
  EXPECT_EQ(page["items"][3]["name"], "") << "the most recent repair had no name";
  EXPECT_EQ(page["items"][3]["phone"], "0660000001");
  std::vector<std::string> keys;
  for (auto it = page["items"][0].begin(); it != page["items"][0].end(); ++it) keys.push_back(it.key());
  // nlohmann::json sorts on parse; the raw body keeps the record order.
  EXPECT_NE(s.call("GET", "/api/store/customers").body.find(R"({"name":"SARA","phone":"","repairs":2,"last")"),
            std::string::npos);

  struct Case {
    std::string q;
    std::size_t total;
  };
  // "sara" finds two customers, one with a phone and one without. The two digits 55 match no
  // phone, though 0551234567 contains them; the three of 077 do.
  const Case cases[] = {{"sara", 2}, {"%20%20amine%20", 1}, {"%2B213%20551%2023%2045%2067", 1}, {"55", 0}, {"077", 1}};
  for (const Case& c : cases) EXPECT_EQ(get(s, "/api/store/customers?q=" + c.q)["total"], c.total) << c.q;

  struct PageCase {
    std::string query;
    std::int64_t page, size;
    std::size_t items;
  };
  // The directory takes a size as large as asked, with no cut at 500. The last row multiplies to
  // 10 to the power 36, far beyond 64 bits, and must still give an empty page, not a wrapped
  // start.
  const PageCase pages[] = {
      {"page=2&pageSize=3", 2, 3, 1},       {"page=3&pageSize=2", 3, 2, 0},
      {"page=9&pageSize=2", 9, 2, 0},       {"page=0", 1, 25, 4},
      {"pageSize=abc", 1, 25, 4},           {"pageSize=1000000000000000000", 1, 1000000000000000000LL, 4},
      {"page=1000000000000000000&pageSize=1000000000000000000", 1000000000000000000LL, 1000000000000000000LL, 0},
  };
  for (const PageCase& c : pages) {
    Json r = get(s, "/api/store/customers?" + c.query);
    EXPECT_EQ(r["page"], c.page) << c.query;
    EXPECT_EQ(r["pageSize"], c.size) << c.query;
    EXPECT_EQ(r["items"].size(), c.items) << c.query;
  }
}

TEST(Atoi, Table) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
  // The whole text has to be one number: a blank, a fraction or a hex prefix gives the fallback 7.
  // Both ends of the 64-bit range are accepted, and one step beyond either gives 7, not the
  // nearest limit.
  const Case cases[] = {{"12", 12},   {"+12", 12},  {"-12", -12}, {"", 7},   {"-", 7},      {"1.0", 7},
                        {" 1", 7},    {"0x10", 7},  {"9223372036854775807", INT64_MAX},
                        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", 7}, {"-9223372036854775809", 7}};
  for (const Case& c : cases) EXPECT_EQ(server::integerParam(c.text, 7), c.want) << c.text;
}

TEST(Dashboard, EmptyStore) {
  LiveServer s;
  Json d = get(s, "/api/store/dashboard");
  EXPECT_EQ(d["period"]["key"], "today");
  EXPECT_EQ(d["period"]["days"], 1);
  // The chart widens to seven days, though the period is a single one.
  EXPECT_EQ(d["days"].size(), 7u);
  // No change from 0 to 0 is a delta of 0, not null; null is for growth from nothing.
  for (const char* k : {"deposited", "completed", "notRepaired", "revenue", "collected", "partsCost", "otherCost", "margin"}) {
    EXPECT_EQ(d["totals"][k], 0) << k;
    EXPECT_EQ(d["deltas"][k], 0) << k;
    EXPECT_EQ(d["diffs"][k], 0) << k;
  }
  EXPECT_EQ(d["snapshot"], (Json{{"inProgress", 0}, {"open", 0}, {"ready", 0}}));
  EXPECT_EQ(d["distribution"].size(), 7u);
  EXPECT_EQ(d["latest"], Json::array());
  const std::string raw = s.call("GET", "/api/store/dashboard").body;
  EXPECT_EQ(raw.rfind(R"({"days":[{"date":)", 0), 0u) << "keys ascending, day points start with the date";
  EXPECT_NE(raw.find(R"("totals":{"deposited":0,"completed":0,"notRepaired":0,"revenue":0,"collected":0,"partsCost":0,"otherCost":0,"margin":0}})"),
            std::string::npos);
}

TEST(Dashboard, FiguresDeltasAndChartWindows) {
  LiveServer s;
  const Seconds now = nowSeconds();
  // 01:00 in the shop. It lies inside today's window at whatever hour the test runs, as that
  // window ends at the next midnight and not at the clock.
  const Seconds today = startOfLocalDay(now) + std::chrono::hours{1};
  const auto iso = [](Seconds t) { return formatISO(t); };
  const std::string t = iso(today), y = iso(today - std::chrono::days{1});
  // Revenue 100 yesterday, 150 today.
  Seed yd;
  yd.ref = "Y";
  yd.status = "COMPLETED";
  yd.price = 100;
  yd.created = y;
  yd.completed = y;
  seed(s, yd);
  // Three dates that count apart: T was taken in yesterday, so it is no deposit of today, but its
  // completion brings the revenue of 150 and its payment the 500 collected, more than its price.
  Seed td;
  td.ref = "T";
  td.status = "PICKED_UP";
  td.price = 150;
  td.created = y;
  td.completed = t;
  td.payments = {{"p", 500, "CASH", "", t}};
  td.paid = 500;
  seed(s, td);
  // N was taken in 40 days ago and counts today through its status change. Its price of 4000
  // brings no revenue, as nothing was repaired, but its part costs 500.
  Seed np;
  np.ref = "N";
  np.status = "NOT_REPAIRED";
  np.price = 4000;
  np.costs = {{"c", "PART", "", 500, t}};
  np.created = iso(today - std::chrono::days{40});
  np.changed = t;
  seed(s, np);
  Seed free;
  free.ref = "F";
  free.status = "COMPLETED";
  free.costs = {{"c", "OTHER", "", 300, t}};
  free.created = t;
  free.completed = t;
  seed(s, free);
  Seed wait;
  wait.ref = "W";
  wait.status = "WAITING_PART";
  wait.created = t;
  seed(s, wait);
  Seed prog;
  prog.ref = "P";
  prog.status = "IN_PROGRESS";
  prog.created = t;
  seed(s, prog);

  Json d = get(s, "/api/store/dashboard?period=today");
  // Deposited are F, W and P, completed T and F, not repaired N. The margin is 150 - 500 - 300 =
  // -650.
  EXPECT_EQ(d["totals"], (Json{{"deposited", 3}, {"completed", 2}, {"notRepaired", 1}, {"revenue", 150},
                               {"collected", 500}, {"partsCost", 500}, {"otherCost", 300}, {"margin", -650}}));
  EXPECT_EQ(d["previous"]["revenue"], 100);
  EXPECT_EQ(d["diffs"]["revenue"], 50);
  EXPECT_EQ(d["deltas"]["revenue"], 50);
  EXPECT_TRUE(d["deltas"]["collected"].is_null()) << "0 before, 500 now";
  EXPECT_EQ(d["deltas"]["completed"], 100);
  // The snapshot ignores the period: Y, finished yesterday, is ready beside F, while T has been
  // picked up. The distribution below stays within today and counts just F as COMPLETED.
  EXPECT_EQ(d["snapshot"], (Json{{"inProgress", 1}, {"open", 2}, {"ready", 2}}));
  EXPECT_EQ(d["distribution"]["COMPLETED"], 1);
  EXPECT_EQ(d["distribution"]["IN_PROGRESS"], 1);
  EXPECT_EQ(d["days"].size(), 7u);
  EXPECT_EQ(d["days"].back()["date"], localDateKey(now));
  EXPECT_EQ(d["days"].back()["revenue"], 150);
  EXPECT_EQ(d["days"][5]["revenue"], 100);
  EXPECT_EQ(d["latest"].size(), 6u);

  EXPECT_EQ(get(s, "/api/store/dashboard?period=last30")["days"].size(), 30u);
  EXPECT_EQ(get(s, "/api/store/dashboard?period=last7")["days"].size(), 7u);
  Json reversed = get(s, "/api/store/dashboard?period=custom&from=2025-01-20&to=2025-01-10");
  EXPECT_EQ(reversed["totals"]["deposited"], 0);
  // An empty window still gets a chart: seven days that end on the date given as to.
  EXPECT_EQ(reversed["days"].size(), 7u);
  EXPECT_EQ(reversed["days"].back()["date"], "2025-01-10");
  EXPECT_EQ(reversed["days"].front()["date"], "2025-01-04");
  Json all = get(s, "/api/store/dashboard?period=all");
  EXPECT_EQ(all["days"].front()["date"], "2000-01-01");
  EXPECT_EQ(all["days"].size(), static_cast<std::size_t>(all["period"]["days"].get<std::int64_t>()));
}

TEST(Dashboard, ACustomPeriodOfMoreThanAYearIsRefusedByEveryRouteThatTakesOne) {
  LiveServer s;
  Seed one;
  one.ref = "A";
  one.created = "2024-06-01T10:00:00Z";
  seed(s, one);
  struct Case {
    const char *from, *to;
    int status;
  };
  const Case cases[] = {
      {"2024-01-01", "2024-12-31", 200},  // 366 days
      {"2023-12-31", "2024-12-31", 400},  // 367
      {"0000-01-01", "9999-12-31", 400},
      {"9999-12-31", "0000-01-01", 200},  // reversed: an empty window
      {"0000-01-01", "9999-13-31", 200},  // unreadable: today's window
  };
  for (const Case& c : cases) {
    const std::string range = std::string("period=custom&from=") + c.from + "&to=" + c.to;
    for (const std::string& path : {"/api/store/dashboard?" + range, "/api/repairs?" + range,
                                    "/api/repairs?page=1&pageSize=200&" + range}) {
      const auto r = s.call("GET", path);
      EXPECT_EQ(r.status, c.status) << path << ": " << r;
      if (c.status == 400) {
        EXPECT_EQ(r.json(), (Json{{"message", "PERIOD_TOO_LONG"}, {"statusCode", 400}})) << path;
      }
    }
  }
  Json year = get(s, "/api/store/dashboard?period=custom&from=2024-01-01&to=2024-12-31");
  EXPECT_EQ(year["period"]["days"], 366);
  EXPECT_EQ(year["days"].size(), 366u);
  EXPECT_EQ(year["totals"]["deposited"], 1);
  EXPECT_EQ(refs(get(s, "/api/repairs?period=custom&from=2024-01-01&to=2024-12-31")), std::vector<std::string>{"A"});
  // The fixed names are not custom periods: "all" reaches back to 2000.
  EXPECT_EQ(s.call("GET", "/api/store/dashboard?period=all&from=0000-01-01&to=9999-12-31").status, 200);
}

TEST(Dashboard, PercentChanges) {
  struct Case {
    std::int64_t cur, prev;
    std::optional<double> want;
  };
  // The change is rounded to one decimal: 4 against 3 is 33.333, kept as 33.3. It is divided by
  // the size of the earlier value without its sign, so 2 after -4 is 6 / 4, or 150, and counts as
  // a rise. From 0 there is no percentage unless both are 0.
  const Case cases[] = {{150, 100, 50.0}, {4, 3, 33.3},  {50, 100, -50.0}, {100, 150, -33.3},
                        {0, 0, 0.0},      {500, 0, std::nullopt}, {1, 3, -66.7}, {2, -4, 150.0}};
  for (const Case& c : cases) {
    auto got = pct(c.cur, c.prev);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.cur << "/" << c.prev;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.cur << "/" << c.prev;
    }
  }
}

// The whole exchange procedure, as a reference for the fast one.
std::vector<const views::LiveRepair*> exchangeAll(std::vector<const views::LiveRepair*> v) {
  // This isn't a stable sort. With times 1, 1, 2, the first swap moves the leading 1 to the end,
  // so the two equal records leave in reverse order. The fast version has to reproduce such
  // orders, which a plain sort by time would not.
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (v[j]->repair.StatusChangedAt > v[i]->repair.StatusChangedAt) std::swap(v[i], v[j]);
  if (v.size() > 6) v.resize(6);
  return v;
}

TEST(Dashboard, LatestSixEqualsTheExchangeProcedureTiesIncluded) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = rng() % 40;
    // Sized once and not grown, as v holds pointers into it.
    std::vector<views::LiveRepair> pool(n);
    for (std::size_t i = 0; i < n; ++i) {
      pool[i].repair.ID = std::to_string(i);
      // Few distinct times, so ties are common.
      pool[i].repair.StatusChangedAt = "2026-12-0" + std::to_string(1 + rng() % 4) + "T10:00:00Z";
    }
    // Odd rounds compare through the model's facts (seconds of canonical
    // stamps), even rounds through the texts.
    if (round % 2) {
      // facts are taken from the record as it stands, so they have to be computed again after the
      // stamp of pool[0] is rewritten below. The new stamp names the same instant as 10:00:00Z but
      // is a different text, and "+" sorts before "Z", so it ranks just below its equals.
      for (auto& lr : pool) lr.facts = views::factsOf(lr.repair);
      if (n > 0) pool[0].repair.StatusChangedAt = "2026-12-02T10:00:00+00:00";  // not canonical
      if (n > 0) pool[0].facts = views::factsOf(pool[0].repair);
    }
    std::vector<const views::LiveRepair*> v;
    for (auto& lr : pool) v.push_back(&lr);
    // Pointers are compared, so the same records must come in the same order; equal times alone
    // wouldn't do.
    EXPECT_EQ(latestSix(v), exchangeAll(v)) << "round " << round;
  }
}

TEST(ReadModels, EveryWriteShowsInTheNextRead) {
  LiveServer s;
  for (int i = 0; i < 5; ++i) {
    Json v = repairtest::intake(s, {{"customerName", "Client " + std::to_string(i)}, {"customerPhone", "055000000" + std::to_string(i)}});
    EXPECT_EQ(get(s, "/api/repairs")["total"], i + 1);
    EXPECT_EQ(get(s, "/api/store/customers")["total"], i + 1);
    EXPECT_EQ(get(s, "/api/store/dashboard")["totals"]["deposited"], i + 1);
    repairtest::act(s, "POST", v["id"], "status", {{"status", "COMPLETED"}});
    // The completed repair must show as ready and under "repaired" straight away; figures kept
    // from the read before would still say i.
    EXPECT_EQ(get(s, "/api/store/dashboard")["snapshot"]["ready"], i + 1);
    EXPECT_EQ(get(s, "/api/repairs?filter=repaired")["total"], i + 1);
  }
  // Takes away the newest repair, the sole one of its customer, so both totals drop from 5 to 4.
  repairtest::act(s, "DELETE", get(s, "/api/repairs")["items"][0]["id"], "");
  EXPECT_EQ(get(s, "/api/repairs")["total"], 4);
  EXPECT_EQ(get(s, "/api/store/customers")["total"], 4);
}


// The model holds records without their lines; the list's items are read
// whole again, and must be what the repair's own route answers.
TEST(RepairList, ItemsAreTheWholeRecordsTheRepairRouteAnswers) {
  LiveServer s;
  const std::string a = repairtest::intake(s, {{"customerName", "Amine"}, {"price", 9000}})["id"];
  const std::string b = repairtest::intake(s, {{"customerName", "Nadia"}})["id"];
  // The steps add up on the same two repairs and run in this order. The last one calls
  // forgetLiveRepairs under the store's lock, so the list is checked after a reload too.
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"intakes", [] {}},
      {"a cost", [&] { EXPECT_EQ(repairtest::act(s, "POST", a, "costs", {{"type", "PART"}, {"label", "Ecran"}, {"amount", 2500}}).status, 200); }},
      {"a payment", [&] { EXPECT_EQ(repairtest::act(s, "POST", a, "payments", {{"amount", 500}, {"method", "CASH"}}).status, 200); }},
      {"status changes", [&] {
         EXPECT_EQ(repairtest::act(s, "POST", b, "status", {{"status", "IN_PROGRESS"}}).status, 200);
         EXPECT_EQ(repairtest::act(s, "POST", b, "status", {{"status", "COMPLETED"}}).status, 200);
       }},
      {"a reload", [&] { views::forgetLiveRepairs(s.store(), s.store().lock()); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    const Json list = get(s, "/api/repairs");
    ASSERT_EQ(list["items"].size(), 2u) << name;
    for (const Json& item : list["items"])
      EXPECT_EQ(item, get(s, "/api/repairs/" + item["id"].get<std::string>())) << "after " << name;
  }
  // The comparison above would also hold if both routes left the lines out; this shows they are
  // there.
  const Json item = get(s, "/api/repairs?q=Amine")["items"][0];
  EXPECT_EQ(item["costs"].size(), 1u);
  EXPECT_EQ(item["payments"].size(), 1u);
  EXPECT_FALSE(item["history"].empty());
}

// The dashboard picks its six in one walk; the answer is latestSix over
// every live repair, however many share the sixth greatest time.
TEST(Dashboard, LatestIsLatestSixOfEveryRepair) {
  struct Case {
    int repairs, distinctTimes;
  };
  // In turn: fewer repairs than six, one time for all 300, four times among 300, and times widely
  // spread.
  const Case cases[] = {{5, 3}, {300, 1}, {300, 4}, {300, 300}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    LiveServer s;
    for (int i = 0; i < c.repairs; ++i) {
      Seed in;
      in.ref = "R" + std::to_string(i);
      in.created = "2026-11-" + std::to_string(10 + static_cast<int>(rng() % 10)) + "T10:00:00Z";
      const int t = static_cast<int>(rng() % static_cast<unsigned>(c.distinctTimes));
      char changed[32];
      std::snprintf(changed, sizeof changed, "2026-12-01T%02d:%02d:00Z", t / 60 % 24, t % 60);
      in.changed = changed;
      // Dropping the Z and adding +00:00 leaves the instant the same but makes the text sort below
      // its Z form.
      if (i % 7 == 0) in.changed = std::string(changed).substr(0, 19) + "+00:00";  // not canonical
      seed(s, in);
    }
    std::vector<std::string> want;
    {
      // The guard and the pointers from allRepairs stay inside this block; ids are copied out,
      // since the HTTP answer is compared by id after the lock has gone.
      store::Store::Held held = s.store().lock();
      for (const views::LiveRepair* lr : latestSix(views::allRepairs(s.store(), held))) want.push_back(lr->repair.ID);
    }
    std::vector<std::string> got;
    const Json d = get(s, "/api/store/dashboard?period=all");
    for (const Json& r : d["latest"]) got.push_back(r["id"]);
    EXPECT_EQ(got, want) << c.repairs << " repairs, " << c.distinctTimes << " times";
  }
}

}  // namespace
}  // namespace norvane::views
