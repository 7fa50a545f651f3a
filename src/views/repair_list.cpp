#include "views/repair_list.h"

#include <algorithm>

#include "store/finance.h"
#include "store/money.h"
#include "store/status_workflow.h"
#include "store/text.h"
#include "views/periods.h"
#include "views/repair_view.h"

namespace norvane::views {
namespace {

using store::LiveRepair;

constexpr std::int64_t kNoMargin = -1152921504606846976LL;  // -2^60

// A comparator "a before b" for the sort key, ascending or not; ties keep
// the model's order because the sort is stable.
template <class KeyOf>
void sortBy(std::vector<const LiveRepair*>& v, bool asc, KeyOf key) {
  std::stable_sort(v.begin(), v.end(), [&](const LiveRepair* a, const LiveRepair* b) {
    return asc ? key(a) < key(b) : key(b) < key(a);
  });
}

}  // namespace

json::Object List(store::Store& store, const ListQuery& q) {
  store::Store::Held held = store.lock();
  const auto& all = store.allRepairs(held);

  std::optional<Period> window;
  if (!q.period.empty() && q.period != "all") window = resolvePeriod(q.period, q.from, q.to);
  const std::int64_t from = window ? window->From.time_since_epoch().count() : 0;
  const std::int64_t to = window ? window->To.time_since_epoch().count() : 0;

  const std::vector<std::string>* statuses = nullptr;
  std::vector<std::string> single;
  if (!q.status.empty()) {
    single = {q.status};
    statuses = &single;
  } else if (auto it = store::kStatusFilters.find(q.filter); it != store::kStatusFilters.end() && !it->second.empty()) {
    statuses = &it->second;
  }
  const std::string words = store::trimSpace(store::foldSearch(q.q));
  const std::string phone = store::normalizePhone(q.q);
  const std::string technician = store::trimSpace(q.technician);
  const bool byTechnician = !q.technician.empty();

  std::vector<const LiveRepair*> kept;
  for (const LiveRepair* lr : all) {
    const store::Repair& r = lr->repair;
    if (window && (!lr->facts.created || *lr->facts.created < from || *lr->facts.created >= to)) continue;
    if (statuses && std::find(statuses->begin(), statuses->end(), r.Status) == statuses->end()) continue;
    if (q.unpaidOnly && r.PaymentStatus == "PAID") continue;
    if (byTechnician && !store::equalFold(r.TechnicianName, technician)) continue;
    if (!words.empty() && lr->facts.searchText.find(words) == std::string::npos &&
        !(phone.size() >= 3 && r.CustomerPhone.find(phone) != std::string::npos))
      continue;
    kept.push_back(lr);
  }

  std::int64_t revenue = 0, collected = 0, costs = 0, partsCost = 0, margin = 0;
  for (const LiveRepair* lr : kept) {
    const store::Repair& r = lr->repair;
    const store::RepairFacts& f = lr->facts;
    if (f.done && r.Price) revenue = store::saturatingAdd(revenue, *r.Price);
    collected = store::saturatingAdd(collected, r.AmountPaid);
    costs = store::saturatingAdd(costs, f.totalCost);
    partsCost = store::saturatingAdd(partsCost, f.partsCost);
    if (f.done && f.margin) margin = store::saturatingAdd(margin, *f.margin);
    if (f.stage == store::Stage::NotRepaired) margin = store::saturatingSub(margin, f.totalCost);
  }

  const bool asc = q.dir == "asc";
  if (q.sort == "price") {
    sortBy(kept, asc, [](const LiveRepair* x) { return x->repair.Price.value_or(-1); });
  } else if (q.sort == "margin") {
    // Worked out once per repair, not once per comparison.
    std::vector<std::pair<std::int64_t, const LiveRepair*>> keyed;
    keyed.reserve(kept.size());
    for (const LiveRepair* lr : kept) keyed.emplace_back(lr->facts.margin.value_or(kNoMargin), lr);
    std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
      return asc ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = keyed[i].second;
  } else if (q.sort == "status") {
    sortBy(kept, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.Status; });
  } else if (q.sort == "reference") {
    sortBy(kept, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.Reference; });
  } else if (q.sort == "deviceModel") {
    sortBy(kept, asc, [](const LiveRepair* x) -> const std::string& { return x->repair.DeviceModel; });
  } else if (asc) {
    // The model is newest creation first, so oldest first is its reverse
    // with each run of equal times turned back to the model's order.
    std::reverse(kept.begin(), kept.end());
    for (auto run = kept.begin(); run != kept.end();) {
      auto end = std::find_if(run, kept.end(), [&](const LiveRepair* x) { return x->repair.CreatedAt != (*run)->repair.CreatedAt; });
      std::reverse(run, end);
      run = end;
    }
  }
  // Otherwise (newest first) the model's order is already the answer.

  const std::int64_t page = q.page < 1 ? 1 : q.page;
  std::int64_t size = q.pageSize < 1 ? 25 : q.pageSize;
  if (size > kMaxPageSize) size = kMaxPageSize;
  const auto total = static_cast<std::int64_t>(kept.size());
  // (page - 1) * size without overflow: a page past the end is an empty page.
  const std::int64_t start = (page - 1) > total / size ? total : std::min(total, (page - 1) * size);
  const std::int64_t end = std::min(total, start + size);

  const store::ShopIdentity shop = store::shopIdentity(held);
  json::Object items = json::Object::array();
  for (std::int64_t i = start; i < end; ++i) items.push_back(present(kept[static_cast<std::size_t>(i)]->repair, shop));

  json::Object summary;
  summary["count"] = total;
  summary["revenue"] = revenue;
  summary["collected"] = collected;
  summary["costs"] = costs;
  summary["partsCost"] = partsCost;
  summary["margin"] = margin;

  json::Object out;
  out["items"] = std::move(items);
  out["total"] = total;
  out["page"] = page;
  out["pageSize"] = size;
  out["summary"] = std::move(summary);
  return out;
}

}  // namespace norvane::views
