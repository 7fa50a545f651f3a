// Taking a device in at the counter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "domain/settings.h"
#include "store/store.h"

namespace norvane::domain {

struct CreateRepairInput {
  std::string DeviceModel;
  std::string Issue;
  std::string Issue2;
  std::string Issue3;
  std::string CustomerName;
  std::string CustomerPhone;
  std::string CustomerLanguage;
  std::optional<std::int64_t> Price;
  std::string Notes;
  std::int64_t Deposit = 0;
  std::string Status;
  std::string TechnicianName;
  std::string At;
  std::string PartLabel;
  std::int64_t PartCost = 0;
  std::string Imei;
  std::vector<std::string> Condition;  // as sent; unknown codes are dropped at intake
  std::string ConditionNote;
  std::optional<std::int64_t> WarrantyDays;  // nullopt: the shop's warranty
  bool WarrantyInvalid = false;              // a number outside 0 to 365 was sent
  std::string UnlockCode;
};

inline constexpr std::size_t kMaxTechnicianBytes = 40;

// The technician name to store: with no technicians configured, the name
// collapsed and cut to 40 bytes on a character boundary; else the list's
// entry equal to it ignoring case. Errors: "TECHNICIAN_REQUIRED" (empty
// name), "INVALID_TECHNICIAN" (not on the list).
Result<std::string> pickTechnician(const TextList& list, const std::string& name);

// Validates (technician, device, issue, then price, deposit and part cost
// within the money bound, "INVALID_AMOUNT", then "INVALID_WARRANTY", then
// "UNLOCK_CODE_TOO_LONG"; then the customer's language, "INVALID_LANGUAGE"
// unless empty, "fr" or "ar"; in that order), takes the next reference and
// stores the new repair with its deposit, part cost, first history and
// unlock code (in its own table) and a new tracking code
// (domain/tracking_code.h), in one transaction under the lock. The
// IMEI and condition note are cut, unknown condition codes dropped. An
// empty customer language is the shop's interface language. Returns the
// new repair, without its unlock code.
// "RANDOM_SOURCE_FAILED" when no identifier can be drawn: nothing is
// stored and no reference is used.
Result<RepairAnswer> CreateRepair(store::Store& store, const CreateRepairInput& in);

}  // namespace norvane::domain
