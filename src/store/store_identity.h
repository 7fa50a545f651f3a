// The shop's name and phone as the repair view shows them, read from the
// store's own settings under the caller's lock.
#pragma once

#include <string>

#include "store/store.h"

namespace norvane::store {

struct ShopIdentity {
  std::string name;
  std::string phone;
};

// The name and phone of the stored settings; two empty texts when none are
// stored or the store is closed.
ShopIdentity shopIdentity(const Store::Held& held);

}  // namespace norvane::store
