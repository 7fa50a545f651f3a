// Correcting a repair's details, and deleting a repair (softly: it leaves
// the lists but stays in the database, in backups and in the cloud).
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "store/repair_answer.h"
#include "store/store.h"

namespace norvane::store {

// Each member set changes its field; unset ones change nothing.
struct UpdateRepairInput {
  std::optional<std::string> DeviceModel, Issue, Issue2, Issue3, CustomerName, CustomerPhone, Notes,
      NotRepairedReason, TechnicianName;
  std::optional<std::string> CustomerLanguage;
  std::optional<std::int64_t> Price;
  bool ClearPrice = false;
};

// The edit's input from a request body that must be one JSON value as a
// whole: anything else is the empty input. A member named exactly "price"
// whose value is null asks to clear the price.
UpdateRepairInput updateRepairInputFrom(std::string_view body);

// Applies the set members, re-checks a given technician, re-derives the
// payment status from the new price, and saves, under the lock. Errors:
// "REPAIR_NOT_FOUND", "INVALID_AMOUNT" (a price beyond the money bound),
// "TECHNICIAN_REQUIRED", "INVALID_TECHNICIAN", "INVALID_LANGUAGE" (a
// customer language other than "fr" or "ar"; then nothing of the request
// is stored).
Result<RepairAnswer> UpdateRepair(Store& store, const std::string& id, const UpdateRepairInput& in);

// Marks the repair deleted and saves it (queued as a deletion). Deleting
// twice succeeds twice. Error: "REPAIR_NOT_FOUND".
Status DeleteRepair(Store& store, const std::string& id);

}  // namespace norvane::store
