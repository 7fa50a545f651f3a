/*
 * Each call decodes the whole settings record afresh, so a saved change shows at once.
 */
#include "domain/store_identity.h"

#include "domain/settings.h"

namespace norvane::domain {

ShopIdentity shopIdentity(const store::Store::Held& held) {
  const Settings settings = readSettings(held);
  return ShopIdentity{settings.StoreName, settings.Phone, settings.WarrantyDays};
}

}  // namespace norvane::domain
