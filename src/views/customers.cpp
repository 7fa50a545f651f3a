#include "views/customers.h"

#include <algorithm>
#include <unordered_map>

#include "domain/finance.h"
#include "domain/money.h"
#include "base/text.h"
#include "views/live_repairs.h"
#include "views/paging.h"
#include "views/repair_view.h"

namespace norvane::views {

namespace {

// The directory's rows, as the most recent repair of each customer (its
// name, phone and creation time are the row's) and the customer's count.
struct Directory {
  std::vector<const views::LiveRepair*> heads;  // newest first, kept by the search
  std::vector<std::uint32_t> count;             // by facts.customer
};

Directory directoryOf(store::Store& store, const store::Store::Held& held, const std::string& q) {
  const auto& all = views::allRepairs(store, held);
  const auto& marks = views::allMarks(store, held);
  // The model is newest creation first, so a customer's first entry in it
  // is the most recent repair, whose name, phone and time the row shows
  // (an older one never has a greater creation time), and the customers
  // come in order of that time: the order of the rows.
  Directory d;
  d.count.assign(views::customerBound(store, held), 0);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::uint32_t id = marks[i].customer;
    if (id != 0 && d.count[id]++ == 0) d.heads.push_back(all[i]);
  }
  const std::string words = foldSearch(trimSpace(q));
  if (words.empty()) return d;
  const std::string phone = normalizePhone(q);
  std::erase_if(d.heads, [&](const views::LiveRepair* head) {
    if (head->facts.customerNameFolded.find(words) != std::string::npos) return false;
    return !(phone.size() >= 3 && head->repair.CustomerPhone.find(phone) != std::string::npos);
  });
  return d;
}

Customer rowOf(const Directory& d, const views::LiveRepair* head) {
  const domain::Repair& r = head->repair;
  return Customer{r.CustomerName, r.CustomerPhone, d.count[head->facts.customer], r.CreatedAt};
}

}  // namespace

std::vector<Customer> Customers(store::Store& store, const std::string& q) {
  store::Store::Held held = store.lock();
  const Directory d = directoryOf(store, held, q);
  std::vector<Customer> rows;
  rows.reserve(d.heads.size());
  for (const views::LiveRepair* head : d.heads) rows.push_back(rowOf(d, head));
  return rows;
}

json::Object CustomerPage(store::Store& store, const std::string& q, std::int64_t page, std::int64_t pageSize) {
  store::Store::Held held = store.lock();
  const Directory d = directoryOf(store, held, q);
  const Page p = pageOf(static_cast<std::int64_t>(d.heads.size()), page, pageSize, kNoPageSizeBound);
  std::vector<Customer> shown;
  for (std::int64_t i = p.start; i < p.end; ++i) shown.push_back(rowOf(d, d.heads[static_cast<std::size_t>(i)]));
  json::Object out;
  out["items"] = pageItems(shown, Page{p.number, p.size, p.total, 0, p.end - p.start}, customerToJson);
  out["page"] = p.number;
  out["pageSize"] = p.size;
  out["total"] = p.total;
  return out;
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
      key.starts_with("name:") ? "name:" + lowerText(key.substr(5)) : normalizePhone(key);
  CustomerRepairList out;
  // "name:" alone groups the repairs with neither name nor phone: nobody.
  if (wanted.empty() || wanted == "name:") return out;
  store::Store::Held held = store.lock();
  std::vector<const views::LiveRepair*> theirs;
  for (const views::LiveRepair* lr : views::allRepairs(store, held))
    if (lr->facts.customerKey == wanted) theirs.push_back(lr);
  // The model keeps records without their lines; the views show them.
  out.repairs = views::wholeRepairs(store, held, theirs);
  out.shop = domain::shopIdentity(held);
  return out;
}

json::Object customerRepairsJson(const CustomerRepairList& list) {
  json::Object items = json::Object::array();
  std::int64_t owed = 0, spent = 0;
  for (const domain::Repair& r : list.repairs) {
    items.push_back(present(r, list.shop));
    if (r.Status != "NOT_REPAIRED") owed = domain::saturatingAdd(owed, domain::computeFinance(r).Balance);
    spent = domain::saturatingAdd(spent, r.AmountPaid);
  }
  json::Object o;
  o["items"] = std::move(items);
  o["owed"] = owed;
  o["spent"] = spent;
  return o;
}

}  // namespace norvane::views
