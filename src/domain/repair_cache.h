// What the domain tells the store's cache of repair records (the views'
// model of the live repairs) after each commit.
#pragma once

#include <cstdint>

#include "domain/repair_record.h"
#include "store/store.h"

namespace norvane::domain {

class RepairCache : public store::Store::Cache {
 public:
  // Takes in a record just committed under rowid.
  virtual void put(const Repair& r, std::int64_t rowid) = 0;
};

// Tells the store's repair cache, if it has one, of r just committed under
// rowid (under the caller's lock). The store ends the program when held is
// another store's.
inline void remember(store::Store& store, const store::Store::Held& held, const Repair& r, std::int64_t rowid) {
  if (auto* cache = dynamic_cast<RepairCache*>(store.cache(held))) cache->put(r, rowid);
}

}  // namespace norvane::domain
