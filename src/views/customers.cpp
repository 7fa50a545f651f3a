#include "views/customers.h"

#include <algorithm>
#include <unordered_map>

#include "store/finance.h"
#include "store/money.h"
#include "store/text.h"
#include "views/paging.h"
#include "views/repair_view.h"

namespace norvane::views {

std::vector<Customer> Customers(store::Store& store, const std::string& q) {
  store::Store::Held held = store.lock();
  std::unordered_map<std::string, std::size_t> index;
  std::vector<Customer> rows;
  const auto& all = store.allRepairs(held);
  // Bound by fetching scattered entries: asked for a few steps ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i + kAhead < all.size()) store::prefetchCustomer(*all[i + kAhead]);
    if (i + kAhead / 2 < all.size()) store::prefetchCustomerTexts(*all[i + kAhead / 2]);
    const store::LiveRepair* lr = all[i];
    const store::Repair& r = lr->repair;
    const std::string& key = lr->facts.customerKey;
    if (key == "name:") continue;
    auto [it, fresh] = index.try_emplace(key, rows.size());
    if (fresh) rows.push_back(Customer{r.CustomerName, r.CustomerPhone, 0, ""});
    Customer& c = rows[it->second];
    ++c.Repairs;
    if (r.CreatedAt > c.Last) {
      c.Last = r.CreatedAt;
      if (!r.CustomerName.empty()) c.Name = r.CustomerName;
    }
  }
  const std::string words = store::foldSearch(store::trimSpace(q));
  const std::string phone = store::normalizePhone(q);
  if (!words.empty()) {
    std::erase_if(rows, [&](const Customer& c) {
      if (store::foldSearch(c.Name).find(words) != std::string::npos) return false;
      return !(phone.size() >= 3 && c.Phone.find(phone) != std::string::npos);
    });
  }
  std::sort(rows.begin(), rows.end(), [](const Customer& a, const Customer& b) { return a.Last > b.Last; });
  return rows;
}

json::Object customerToJson(const Customer& c) {
  json::Object o;
  o["name"] = c.Name;
  o["phone"] = c.Phone;
  o["repairs"] = c.Repairs;
  o["last"] = c.Last;
  return o;
}

json::Object customerPage(const std::vector<Customer>& all, std::int64_t page, std::int64_t pageSize) {
  const Page p = pageOf(static_cast<std::int64_t>(all.size()), page, pageSize, kNoPageSizeBound);
  // A map's keys go out in ascending order; the rows inside are records.
  json::Object out;
  out["items"] = pageItems(all, p, customerToJson);
  out["page"] = p.number;
  out["pageSize"] = p.size;
  out["total"] = p.total;
  return out;
}

CustomerRepairList CustomerRepairs(store::Store& store, const std::string& key) {
  const std::string wanted =
      key.starts_with("name:") ? "name:" + store::lowerText(key.substr(5)) : store::normalizePhone(key);
  CustomerRepairList out;
  // "name:" alone groups the repairs with neither name nor phone: nobody.
  if (wanted.empty() || wanted == "name:") return out;
  store::Store::Held held = store.lock();
  std::vector<const store::LiveRepair*> theirs;
  for (const store::LiveRepair* lr : store.allRepairs(held))
    if (lr->facts.customerKey == wanted) theirs.push_back(lr);
  // The model keeps records without their lines; the views show them.
  out.repairs = store.wholeRepairs(held, theirs);
  out.shop = store::shopIdentity(held);
  return out;
}

json::Object customerRepairsJson(const CustomerRepairList& list) {
  json::Object items = json::Object::array();
  std::int64_t owed = 0, spent = 0;
  for (const store::Repair& r : list.repairs) {
    items.push_back(present(r, list.shop));
    if (r.Status != "NOT_REPAIRED") owed = store::saturatingAdd(owed, store::computeFinance(r).Balance);
    spent = store::saturatingAdd(spent, r.AmountPaid);
  }
  json::Object o;
  o["items"] = std::move(items);
  o["owed"] = owed;
  o["spent"] = spent;
  return o;
}

}  // namespace norvane::views
