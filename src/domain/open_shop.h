// Opening the shop's database with the domain's rules applied.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "store/store.h"

namespace norvane::domain {

// store::OpenStore, then (under the same holding of the lock) drops the
// unlock codes of repairs that no longer keep one: a program that knew
// nothing of the codes may have handed a device back meanwhile. Errors as
// store::OpenStore's, or the database's.
Result<std::shared_ptr<store::Store>> OpenShop(const std::string& path, const std::string& hexKey);

}  // namespace norvane::domain
