// The customer directory, derived from the names and phones written on the
// live repairs (there is no table of customers). Under the store lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/codec.h"
#include "domain/repair_record.h"
#include "store/store.h"
#include "domain/store_identity.h"

namespace norvane::views {

struct Customer {
  std::string Name;   // as written on the customer's most recent repair
  std::string Phone;  // empty for a customer known by name only
  std::int64_t Repairs = 0;
  std::string Last;   // createdAt of the most recent repair
};

// One row per phone (or, without phone, per name ignoring case), newest
// first, filtered by q (name substring, or a phone substring of 3+ digits).
std::vector<Customer> Customers(store::Store& store, const std::string& q);

json::Object customerToJson(const Customer& c);

// customerPage(Customers(store, q), page, pageSize), building only the
// rows of the page (the directory of a large shop holds tens of
// thousands). Takes the store lock.
json::Object CustomerPage(store::Store& store, const std::string& q, std::int64_t page, std::int64_t pageSize);

// The customers page {"items","page","pageSize","total"}: page below 1 is
// 1, size below 1 is 25, no upper bound, and no overflow for any numbers
// (pageOf of views/paging.h with kNoPageSizeBound).
json::Object customerPage(const std::vector<Customer>& all, std::int64_t page, std::int64_t pageSize);

// One customer's live repairs, newest first, and the shop's identity read
// in the same holding of the lock. key is the directory's grouping key:
// a phone (reduced as stored phones are, so any way of typing it works), or
// "name:" and a name (matched ignoring case) for customers without phone.
// A key that names nobody gives no repairs.
struct CustomerRepairList {
  std::vector<domain::Repair> repairs;
  domain::ShopIdentity shop;
};
CustomerRepairList CustomerRepairs(store::Store& store, const std::string& key);

// {"items": the repair views, "owed": what is left to pay on them (repairs
// not repaired excluded: the device goes back without the work),
// "spent": everything the customer paid}; sums held at the 64-bit limits.
json::Object customerRepairsJson(const CustomerRepairList& list);

}  // namespace norvane::views
