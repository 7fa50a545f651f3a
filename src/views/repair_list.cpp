#include "views/repair_list.h"

#include <algorithm>
#include <numeric>

#include "domain/device_details.h"
#include "domain/finance.h"
#include "domain/money.h"
#include "store/sql.h"
#include "domain/status_workflow.h"
#include "base/text.h"
#include "views/live_repairs.h"
#include "views/paging.h"
#include "views/periods.h"
#include "views/repair_view.h"

namespace norvane::views {
namespace {

using Rows = std::vector<const LiveRepair*>;
using Marks = std::vector<ViewMark>;

// The repairs that passed, and where each stands in the model (so its
// mark is marks[at[i]]); `at` follows `rows` until a sort other than by
// creation time, which leaves it empty.
struct Kept {
  Rows rows;
  std::vector<std::uint32_t> at;
};

// Stands in for an absent margin when sorting, which puts such repairs below ordinary margins:
// first when ascending, last when descending.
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

  // Whether the criteria read more of a repair than its mark.
  bool readsEntries() const { return window || byTechnician || !words.empty(); }
  bool keeps(const LiveRepair& lr, const ViewMark& m) const;
};

// The query's texts folded and its period resolved, once for the walk.
Criteria criteriaOf(const ListQuery& q, const std::vector<std::string>* statuses);

// The repairs that pass, in the model's order (newest creation first).
Kept filtered(const Rows& all, const Marks& marks, const Criteria& c);

// The money over every repair that passed, not only the page shown.
struct Summary {
  std::int64_t revenue = 0, collected = 0, costs = 0, partsCost = 0, margin = 0;
};

Summary summarise(const Kept& kept, const Marks& marks);

// Sorts the kept rows, which are in the model's order, by the query's key;
// an unknown key sorts by creation time.
void sortRows(Kept& kept, const Marks& marks, const std::string& key, bool asc);

// {"items", "total", "page", "pageSize", "summary"}, members in that order.
// The page's items are read whole from their rows (the model holds records
// without their lines), in the read transaction the list runs in.
json::Object listJson(const store::Store::Held& held, const Rows& rows, const Page& page, const Summary& s,
                      const domain::ShopIdentity& shop);

}  // namespace

json::Object List(store::Store& store, const ListQuery& q) {
  store::Store::Held held = store.lock();
  // A model to load is loaded first, outside the transaction, where it may
  // read on several connections; inside, it is only checked against the
  // transaction's state (and loaded again in the rare case it moved).
  (void)views::allRepairs(store, held);
  const store::ReadTransaction oneState(held.db());
  const auto& all = views::allRepairs(store, held);
  const auto& marks = views::allMarks(store, held);

  const std::vector<std::string>* statuses = nullptr;
  std::vector<std::string> single;
  if (!q.status.empty()) {
    single = {q.status};
    statuses = &single;
  } else if (auto it = domain::kStatusFilters.find(q.filter); it != domain::kStatusFilters.end() && !it->second.empty()) {
    statuses = &it->second;
  }

  Kept kept = filtered(all, marks, criteriaOf(q, statuses));
  const Summary summary = summarise(kept, marks);
  sortRows(kept, marks, q.sort, q.dir == "asc");
  const Page page = pageOf(static_cast<std::int64_t>(kept.rows.size()), q.page, q.pageSize, kMaxPageSize);
  return listJson(held, kept.rows, page, summary, domain::shopIdentity(held));
}

namespace {

bool Criteria::keeps(const LiveRepair& lr, const ViewMark& m) const {
  // The mark first: the entry is reached only for what the mark lacks.
  if (statuses) {
    if (m.stage != domain::Stage::Other ? !(stages & (1u << static_cast<unsigned>(m.stage)))
                                       : std::find(others.begin(), others.end(), lr.repair.Status) == others.end())
      return false;
  }
  if (unpaidOnly && m.paidInFull) return false;
  const domain::Repair& r = lr.repair;
  if (window && (!lr.facts.created || *lr.facts.created < from || *lr.facts.created >= to)) return false;
  if (byTechnician && !equalFold(r.TechnicianName, technician)) return false;
  if (!words.empty() && lr.facts.searchText.find(words) == std::string::npos &&
      !(phone.size() >= 3 && r.CustomerPhone.find(phone) != std::string::npos) &&
      !(!imeiTail.empty() && domain::imeiEndsWith(r.Imei, imeiTail)))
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
      const domain::Stage stage = domain::stageOf(st);
      if (stage == domain::Stage::Other) c.others.push_back(st);
      else c.stages |= 1u << static_cast<unsigned>(stage);
    }
  c.unpaidOnly = q.unpaidOnly;
  c.byTechnician = !q.technician.empty();
  c.technician = trimSpace(q.technician);
  c.words = trimSpace(foldSearch(q.q));
  c.phone = normalizePhone(q.q);
  c.imeiTail = domain::imeiTailQuery(q.q);
  return c;
}

Kept filtered(const Rows& all, const Marks& marks, const Criteria& c) {
  Kept kept;
  const std::size_t n = all.size();
  const bool reads = c.window || c.statuses || c.unpaidOnly || c.byTechnician || !c.words.empty();
  if (!reads) {
    kept.rows = all;
    kept.at.resize(n);
    std::iota(kept.at.begin(), kept.at.end(), 0u);
    return kept;
  }
  // Bound by fetching scattered entries, when the criteria reach them:
  // those a few steps ahead are asked for before they are needed.
  constexpr std::size_t kAhead = 8;
  const bool entries = c.readsEntries();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries) {
      if (i + kAhead < n) views::prefetchSearch(*all[i + kAhead]);
      if (!c.words.empty() && i + kAhead / 2 < n) views::prefetchSearchText(*all[i + kAhead / 2]);
    }
    if (c.keeps(*all[i], marks[i])) {
      kept.rows.push_back(all[i]);
      kept.at.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return kept;
}

Summary summarise(const Kept& kept, const Marks& marks) {
  Summary s;
  for (std::uint32_t at : kept.at) {
    const ViewMark& m = marks[at];
    if (m.done && m.hasPrice) s.revenue = domain::saturatingAdd(s.revenue, m.price);
    s.collected = domain::saturatingAdd(s.collected, m.amountPaid);
    s.costs = domain::saturatingAdd(s.costs, m.totalCost);
    s.partsCost = domain::saturatingAdd(s.partsCost, m.partsCost);
    if (m.done && m.hasMargin) s.margin = domain::saturatingAdd(s.margin, m.margin);
    if (m.stage == domain::Stage::NOT_REPAIRED) s.margin = domain::saturatingSub(s.margin, m.totalCost);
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

void sortRows(Kept& kept, const Marks& marks, const std::string& key, bool asc) {
  Rows& rows = kept.rows;
  if (key == "price") {
    kept.at.clear();
    sortBy(rows, asc, [](const LiveRepair* x) { return x->repair.Price.value_or(-1); });
  } else if (key == "margin") {
    kept.at.clear();
    // Worked out once per repair, not once per comparison.
    std::vector<std::pair<std::int64_t, const LiveRepair*>> keyed;
    keyed.reserve(rows.size());
    for (const LiveRepair* lr : rows) keyed.emplace_back(lr->facts.margin.value_or(kNoMargin), lr);
    std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
      return asc ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
  } else if (key == "status") {
    kept.at.clear();
    sortBy(rows, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.Status; });
  } else if (key == "reference") {
    kept.at.clear();
    sortBy(rows, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.Reference; });
  } else if (key == "deviceModel") {
    kept.at.clear();
    sortBy(rows, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.DeviceModel; });
  } else if (asc) {
    // The model is newest creation first, so oldest first is its reverse
    // with each run of equal times turned back to the model's order. Equal
    // times are told by their marks' hashes; only equal hashes reach the
    // texts.
    std::reverse(rows.begin(), rows.end());
    std::reverse(kept.at.begin(), kept.at.end());
    auto sameTime = [&](std::size_t a, std::size_t b) {
      return marks[kept.at[a]].createdHash == marks[kept.at[b]].createdHash &&
             rows[a]->repair.CreatedAt == rows[b]->repair.CreatedAt;
    };
    for (std::size_t run = 0; run < rows.size();) {
      std::size_t end = run + 1;
      while (end < rows.size() && sameTime(run, end)) ++end;
      const auto from = static_cast<std::ptrdiff_t>(run), to = static_cast<std::ptrdiff_t>(end);
      std::reverse(rows.begin() + from, rows.begin() + to);
      std::reverse(kept.at.begin() + from, kept.at.begin() + to);
      run = end;
    }
  }
  // Otherwise (newest first) the model's order is already the answer.
}

json::Object listJson(const store::Store::Held& held, const Rows& rows, const Page& page, const Summary& s,
                      const domain::ShopIdentity& shop) {
  const auto first = rows.begin() + page.start;
  const std::vector<domain::Repair> shown =
      views::wholeRepairs(held.store(), held, std::span<const LiveRepair* const>(first, rows.begin() + page.end));
  json::Object items = json::Object::array();
  for (const domain::Repair& r : shown) items.push_back(present(r, shop));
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
