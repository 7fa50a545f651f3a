/*
 * Derives the customer list from the live repairs on each call. Customers groups repairs by
 * customerKey, filters the groups by name or phone and sorts them by latest repair, newest first;
 * customerPage then cuts one page out of such a list.
 */
#include "views/customers.h"

#include <algorithm>
#include <unordered_map>

#include "store/text.h"

namespace norvane::views {

std::vector<Customer> Customers(store::Store& store, const std::string& q) {
  store::Store::Held held = store.lock();
  std::unordered_map<std::string, std::size_t> index;
  std::vector<Customer> rows;
  for (const store::LiveRepair* lr : store.allRepairs(held)) {
    const store::Repair& r = lr->repair;
    const std::string& key = lr->facts.customerKey;
    if (key == "name:") continue;
    // index holds positions in rows, not pointers, because push_back may move the rows. fresh is
    // true only for the first repair under a key.
    auto [it, fresh] = index.try_emplace(key, rows.size());
    if (fresh) rows.push_back(Customer{r.CustomerName, r.CustomerPhone, 0, ""});
    Customer& c = rows[it->second];
    ++c.Repairs;
    // The newest repair decides the name, unless its name is empty. The phone stays that of the
    // first repair met.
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
      // Phone digits count only from three on, so the "2" in a search like "ana 2" does not match
      // every number containing a 2.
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
  if (page < 1) page = 1;
  if (pageSize < 1) pageSize = 25;
  const auto total = static_cast<std::int64_t>(all.size());
  // Dividing first keeps the product from overflowing on a huge page number. With 60 rows and size
  // 25, page 3 covers rows 50 to 59, and page 4 starts at 60 and is empty.
  const std::int64_t start = (page - 1) > total / pageSize ? total : std::min(total, (page - 1) * pageSize);
  const std::int64_t end = pageSize > total - start ? total : start + pageSize;
  json::Object items = json::Object::array();
  for (std::int64_t i = start; i < end; ++i) items.push_back(customerToJson(all[static_cast<std::size_t>(i)]));
  // A map's keys go out in ascending order; the rows inside are records.
  json::Object out;
  out["items"] = std::move(items);
  out["page"] = page;
  out["pageSize"] = pageSize;
  out["total"] = total;
  return out;
}

}  // namespace norvane::views
