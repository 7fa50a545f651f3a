/*
 * Hands the store's opener the unlock-code sweep to run, passing its result back unchanged.
 */
#include "domain/open_shop.h"

#include "domain/unlock_codes.h"

namespace norvane::domain {

Result<std::shared_ptr<store::Store>> OpenShop(const std::string& path, const std::string& hexKey) {
  return store::OpenStore(path, hexKey, &sweepUnlockCodes);
}

}  // namespace norvane::domain
