// The customer directory, derived from the names and phones written on the
// live repairs (there is no table of customers). Under the store lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/codec.h"
#include "store/store.h"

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

// The customers page {"items","page","pageSize","total"}: page below 1 is
// 1, size below 1 is 25, no upper bound, and no overflow for any numbers
// (pageOf of views/paging.h with kNoPageSizeBound).
json::Object customerPage(const std::vector<Customer>& all, std::int64_t page, std::int64_t pageSize);

}  // namespace norvane::views
