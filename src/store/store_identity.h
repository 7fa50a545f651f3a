// The process-wide provider of the shop's name and phone for the repair
// view. Empty until a database has been opened; it reads the settings
// without taking the store lock, because its callers already hold it.
#pragma once

#include <functional>
#include <string>

namespace norvane::store {

struct ShopIdentity {
  std::string name;
  std::string phone;
};

// Installs the provider (OpenStore does this). Safe from any thread.
void installStoreIdentity(std::function<ShopIdentity()> provider);

// The shop's name and phone, or two empty texts before any database opened.
ShopIdentity storeIdentity();

}  // namespace norvane::store
