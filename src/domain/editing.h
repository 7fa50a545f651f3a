// Correcting a repair's details, and deleting a repair (softly: it leaves
// the lists but stays in the database, in backups and in the cloud).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "store/store.h"

namespace norvane::domain {

// Each member set changes its field; unset ones change nothing.
struct UpdateRepairInput {
  std::optional<std::string> DeviceModel, Issue, Issue2, Issue3, CustomerName, CustomerPhone, Notes,
      NotRepairedReason, TechnicianName;
  std::optional<std::string> CustomerLanguage;
  std::optional<std::int64_t> Price;
  bool ClearPrice = false;
  std::optional<std::string> Imei, ConditionNote, UnlockCode;  // an empty unlock code erases it
  std::optional<std::vector<std::string>> Condition;
  bool WarrantyGiven = false;                 // "warrantyDays" was sent: a number, or null
  std::optional<std::int64_t> WarrantyDays;   // with it; nullopt follows the shop's warranty
  bool WarrantyInvalid = false;               // a number outside 0 to 365 was sent
};

// Applies the set members, re-checks a given technician, re-derives the
// payment status from the new price, and saves, with the unlock code when
// one is given, in one transaction under the lock. Errors:
// "REPAIR_NOT_FOUND", "INVALID_AMOUNT" (a price beyond the money bound),
// "INVALID_WARRANTY", "UNLOCK_CODE_TOO_LONG", "UNLOCK_CODE_NOT_KEPT" (a
// code for a repair picked up or deleted), "TECHNICIAN_REQUIRED",
// "INVALID_TECHNICIAN", "INVALID_LANGUAGE" (a customer language other than
// "fr" or "ar"; then nothing of the request is stored). The answer carries
// no unlock code.
Result<RepairAnswer> UpdateRepair(store::Store& store, const std::string& id, const UpdateRepairInput& in);

// Marks the repair deleted and saves it (queued as a deletion), which
// erases its unlock code. Deleting twice succeeds twice. Error:
// "REPAIR_NOT_FOUND".
Status DeleteRepair(store::Store& store, const std::string& id);

}  // namespace norvane::domain
