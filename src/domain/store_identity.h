// The shop's name and phone as the repair view shows them, read from the
// store's own settings under the caller's lock.
#pragma once

#include <cstdint>
#include <string>

#include "store/store.h"

namespace norvane::domain {

struct ShopIdentity {
  std::string name;
  std::string phone;
  std::int64_t warrantyDays = 0;  // the shop's warranty, for repairs that follow it
};

// The name, phone and warranty of the stored settings; the defaults when
// none are stored or the store is closed.
ShopIdentity shopIdentity(const store::Store::Held& held);

}  // namespace norvane::domain
