/*
 * Takes what identifies the shop from the stored settings, under the caller's lock.
 */
#include "store/store_identity.h"

#include "store/settings.h"

namespace norvane::store {

ShopIdentity shopIdentity(const Store::Held& held) {
  const Settings settings = readSettings(held);
  return ShopIdentity{settings.StoreName, settings.Phone, settings.WarrantyDays};
}

}  // namespace norvane::store
