/*
 * Keeps one replaceable provider behind a mutex that guards only the pointer.
 */
#include "store/store_identity.h"

#include <memory>
#include <mutex>

namespace norvane::store {
namespace {
std::mutex gMu;
std::shared_ptr<const std::function<ShopIdentity()>> gProvider;
}  // namespace

void installStoreIdentity(std::function<ShopIdentity()> provider) {
  auto p = std::make_shared<const std::function<ShopIdentity()>>(std::move(provider));
  std::lock_guard lock(gMu);
  gProvider = std::move(p);
}

ShopIdentity storeIdentity() {
  std::shared_ptr<const std::function<ShopIdentity()>> p;
  {
    std::lock_guard lock(gMu);
    p = gProvider;
  }
  // Called after gMu is released, so a database read never blocks an install; p keeps the provider
  // alive if it is replaced meanwhile.
  if (!p || !*p) return {};
  return (*p)();
}

}  // namespace norvane::store
