// Moving a repair through its statuses.
#pragma once

#include <string>

#include "base/error.h"
#include "store/repair_answer.h"
#include "store/store.h"

namespace norvane::store {

// Records a move to `status` (any text; every move is allowed) with its
// time, dates, reason and history event, under the lock. The same status
// again returns the repair unchanged without saving. Errors:
// "REPAIR_NOT_FOUND", "RANDOM_SOURCE_FAILED" (no identifier for the event;
// nothing saved), or the database's.
Result<RepairAnswer> ChangeStatus(Store& store, const std::string& id, const std::string& status,
                                  const std::string& note, const std::string& reason,
                                  const std::string& at);

}  // namespace norvane::store
