#include "views/repair_list.h"

#include <algorithm>

#include "store/device_details.h"
#include "store/finance.h"
#include "store/money.h"
#include "store/sql.h"
#include "store/status_workflow.h"
#include "store/text.h"
#include "views/paging.h"
#include "views/periods.h"
#include "views/repair_view.h"

namespace norvane::views {
namespace {

using store::LiveRepair;
using Rows = std::vector<const LiveRepair*>;

constexpr std::int64_t kNoMargin = -1152921504606846976LL;  // -2^60

// The steps of List, in the order it takes them; defined below it.

// The query's filters in the form the walk over the model compares with;
// statuses null keeps every status.
struct Criteria {
  std::optional<Period> window;
  std::int64_t from = 0, to = 0;
  const std::vector<std::string>* statuses = nullptr;
  // The statuses kept, as a mask over the stages they name; a repair at
  // Stage::Other is kept by its text among `others`.
  unsigned stages = 0;
  std::vector<std::string> others;
  bool unpaidOnly = false;
  bool byTechnician = false;
  std::string technician, words, phone;
  std::string imeiTail;  // digits the end of an IMEI may match

  bool keeps(const LiveRepair& lr) const;
};

// The query's texts folded and its period resolved, once for the walk.
Criteria criteriaOf(const ListQuery& q, const std::vector<std::string>* statuses);

// The repairs that pass, in the model's order (newest creation first).
Rows filtered(const Rows& all, const Criteria& c);

// The money over every repair that passed, not only the page shown.
struct Summary {
  std::int64_t revenue = 0, collected = 0, costs = 0, partsCost = 0, margin = 0;
};

Summary summarise(const Rows& rows);

// Sorts rows, which are in the model's order, by the query's key; an
// unknown key sorts by creation time.
void sortRows(Rows& rows, const std::string& key, bool asc);

// {"items", "total", "page", "pageSize", "summary"}, members in that order.
// The page's items are read whole from their rows (the model holds records
// without their lines), in the read transaction the list runs in.
json::Object listJson(const store::Store::Held& held, const Rows& rows, const Page& page, const Summary& s,
                      const store::ShopIdentity& shop);

}  // namespace

json::Object List(store::Store& store, const ListQuery& q) {
  store::Store::Held held = store.lock();
  // A model to load is loaded first, outside the transaction, where it may
  // read on several connections; inside, it is only checked against the
  // transaction's state (and loaded again in the rare case it moved).
  (void)store.allRepairs(held);
  const store::ReadTransaction oneState(held.db());
  const auto& all = store.allRepairs(held);

  const std::vector<std::string>* statuses = nullptr;
  std::vector<std::string> single;
  if (!q.status.empty()) {
    single = {q.status};
    statuses = &single;
  } else if (auto it = store::kStatusFilters.find(q.filter); it != store::kStatusFilters.end() && !it->second.empty()) {
    statuses = &it->second;
  }

  Rows kept = filtered(all, criteriaOf(q, statuses));
  const Summary summary = summarise(kept);
  sortRows(kept, q.sort, q.dir == "asc");
  const Page page = pageOf(static_cast<std::int64_t>(kept.size()), q.page, q.pageSize, kMaxPageSize);
  return listJson(held, kept, page, summary, store::shopIdentity(held));
}

namespace {

bool Criteria::keeps(const LiveRepair& lr) const {
  const store::Repair& r = lr.repair;
  if (window && (!lr.facts.created || *lr.facts.created < from || *lr.facts.created >= to)) return false;
  if (statuses) {
    if (lr.facts.stage != store::Stage::Other ? !(stages & (1u << static_cast<unsigned>(lr.facts.stage)))
                                              : std::find(others.begin(), others.end(), r.Status) == others.end())
      return false;
  }
  if (unpaidOnly && r.PaymentStatus == "PAID") return false;
  if (byTechnician && !store::equalFold(r.TechnicianName, technician)) return false;
  if (!words.empty() && lr.facts.searchText.find(words) == std::string::npos &&
      !(phone.size() >= 3 && r.CustomerPhone.find(phone) != std::string::npos) &&
      !(!imeiTail.empty() && store::imeiEndsWith(r.Imei, imeiTail)))
    return false;
  return true;
}

Criteria criteriaOf(const ListQuery& q, const std::vector<std::string>* statuses) {
  Criteria c;
  if (!q.period.empty() && q.period != "all") c.window = resolvePeriod(q.period, q.from, q.to);
  c.from = c.window ? c.window->From.time_since_epoch().count() : 0;
  c.to = c.window ? c.window->To.time_since_epoch().count() : 0;
  c.statuses = statuses;
  if (statuses)
    for (const std::string& st : *statuses) {
      const store::Stage stage = store::stageOf(st);
      if (stage == store::Stage::Other) c.others.push_back(st);
      else c.stages |= 1u << static_cast<unsigned>(stage);
    }
  c.unpaidOnly = q.unpaidOnly;
  c.byTechnician = !q.technician.empty();
  c.technician = store::trimSpace(q.technician);
  c.words = store::trimSpace(store::foldSearch(q.q));
  c.phone = store::normalizePhone(q.q);
  c.imeiTail = store::imeiTailQuery(q.q);
  return c;
}

Rows filtered(const Rows& all, const Criteria& c) {
  Rows kept;
  // Bound by fetching scattered entries: those a few steps ahead are
  // asked for before they are needed.
  const std::size_t n = all.size();
  constexpr std::size_t kAhead = 8;
  const bool reads = c.window || c.statuses || c.unpaidOnly || c.byTechnician || !c.words.empty();
  if (!reads) return all;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) store::prefetchSearch(*all[i + kAhead]);
    if (!c.words.empty() && i + kAhead / 2 < n) store::prefetchSearchText(*all[i + kAhead / 2]);
    if (c.keeps(*all[i])) kept.push_back(all[i]);
  }
  return kept;
}

Summary summarise(const Rows& rows) {
  Summary s;
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size()) store::prefetchFacts(*rows[i + kAhead]);
    const LiveRepair* lr = rows[i];
    const store::Repair& r = lr->repair;
    const store::RepairFacts& f = lr->facts;
    if (f.done && r.Price) s.revenue = store::saturatingAdd(s.revenue, *r.Price);
    s.collected = store::saturatingAdd(s.collected, r.AmountPaid);
    s.costs = store::saturatingAdd(s.costs, f.totalCost);
    s.partsCost = store::saturatingAdd(s.partsCost, f.partsCost);
    if (f.done && f.margin) s.margin = store::saturatingAdd(s.margin, *f.margin);
    if (f.stage == store::Stage::NotRepaired) s.margin = store::saturatingSub(s.margin, f.totalCost);
  }
  return s;
}

// A comparator "a before b" for the sort key, ascending or not; ties keep
// the model's order because the sort is stable.
template <class KeyOf>
void sortBy(Rows& v, bool asc, KeyOf key) {
  std::stable_sort(v.begin(), v.end(), [&](const LiveRepair* a, const LiveRepair* b) {
    return asc ? key(a) < key(b) : key(b) < key(a);
  });
}

void sortRows(Rows& rows, const std::string& key, bool asc) {
  if (key == "price") {
    sortBy(rows, asc, [](const LiveRepair* x) { return x->repair.Price.value_or(-1); });
  } else if (key == "margin") {
    // Worked out once per repair, not once per comparison.
    std::vector<std::pair<std::int64_t, const LiveRepair*>> keyed;
    keyed.reserve(rows.size());
    for (const LiveRepair* lr : rows) keyed.emplace_back(lr->facts.margin.value_or(kNoMargin), lr);
    std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
      return asc ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
  } else if (key == "status") {
    sortBy(rows, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.Status; });
  } else if (key == "reference") {
    sortBy(rows, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.Reference; });
  } else if (key == "deviceModel") {
    sortBy(rows, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.DeviceModel; });
  } else if (asc) {
    // The model is newest creation first, so oldest first is its reverse
    // with each run of equal times turned back to the model's order.
    std::reverse(rows.begin(), rows.end());
    for (auto run = rows.begin(); run != rows.end();) {
      auto end = std::find_if(run, rows.end(), [&](const LiveRepair* x) { return x->repair.CreatedAt != (*run)->repair.CreatedAt; });
      std::reverse(run, end);
      run = end;
    }
  }
  // Otherwise (newest first) the model's order is already the answer.
}

json::Object listJson(const store::Store::Held& held, const Rows& rows, const Page& page, const Summary& s,
                      const store::ShopIdentity& shop) {
  const auto first = rows.begin() + page.start;
  const std::vector<store::Repair> shown =
      held.store().wholeRepairs(held, std::span<const LiveRepair* const>(first, rows.begin() + page.end));
  json::Object items = json::Object::array();
  for (const store::Repair& r : shown) items.push_back(present(r, shop));
  return {{"items", std::move(items)},
          {"total", page.total},
          {"page", page.number},
          {"pageSize", page.size},
          {"summary",
           {{"count", page.total},
            {"revenue", s.revenue},
            {"collected", s.collected},
            {"costs", s.costs},
            {"partsCost", s.partsCost},
            {"margin", s.margin}}}};
}

}  // namespace

}  // namespace norvane::views
